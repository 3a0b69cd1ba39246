#include "vexel_cli/plain_text.h"

#include <cstdio>

#include "common/text.h"

namespace vexel_cli {
namespace {

std::string hex_escape(const char* format, unsigned value) {
  char buffer[12];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

std::string printable_line(std::string_view input) {
  std::string out;
  for (char32_t cp : text::decode(text::sanitize_utf8(input))) {
    switch (cp) {
      case U'\\': out += "\\\\"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\t': out += "\\t"; continue;
      default: break;
    }
    if (cp < 0x20 || cp == 0x7F) {
      out += hex_escape("\\x%02x", static_cast<unsigned>(cp));
    } else if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) {
      out += hex_escape("\\u%04x", static_cast<unsigned>(cp));
    } else {
      out += text::encode(cp);
    }
  }
  return out;
}

}  // namespace vexel_cli
