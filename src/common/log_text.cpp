#include "common/log_text.h"

#include <cstdio>

namespace text {

namespace {

// The length of the escaped character starting at `at`, 0 when none.
std::size_t escaped_length(std::string_view s, std::size_t at) {
  const auto c = static_cast<unsigned char>(s[at]);
  if (c < 0x20 || c == 0x7F) return 1;
  const auto next = [&](std::size_t i) { return at + i < s.size() ? static_cast<unsigned char>(s[at + i]) : 0; };
  if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) return 2;          // U+0080..U+009F
  if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) return 3;  // U+2028, U+2029
  return 0;
}

void append_escape(std::string& out, std::string_view s, std::size_t at, std::size_t length) {
  const auto c = static_cast<unsigned char>(s[at]);
  char buffer[8];
  if (length == 1) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else {
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
    }
    return;
  }
  const unsigned code = length == 2 ? static_cast<unsigned char>(s[at + 1])
                                    : 0x2000u + (static_cast<unsigned char>(s[at + 2]) - 0x80u);
  std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
  out += buffer;
}

}  // namespace

std::string escape_controls(std::string_view s) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = 0; at < s.size();) {
    const std::size_t length = escaped_length(s, at);
    if (length == 0) {
      ++at;
      continue;
    }
    if (out.empty()) out.reserve(s.size() + 16);
    out.append(s, copied, at - copied);
    append_escape(out, s, at, length);
    at += length;
    copied = at;
  }
  if (copied == 0) return std::string(s);
  out.append(s, copied);
  return out;
}

}  // namespace text
