#include "common/text.h"

namespace text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i`; returns its byte length, or 0 when the bytes
// there are not well-formed UTF-8.
std::size_t decode_one(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Visits each character as (code point, byte offset, byte length); an
// invalid byte is one character of length 1 reported as U+FFFD.
template <typename F>
void for_each_char(std::string_view s, F&& f) {
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp = 0;
    std::size_t len = decode_one(s, i, cp);
    if (len == 0) {
      cp = kReplacement;
      len = 1;
    }
    if (!f(cp, i, len)) return;
    i += len;
  }
}

}  // namespace

std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for_each_char(s, [&](char32_t cp, std::size_t, std::size_t) {
    out.push_back(cp);
    return true;
  });
  return out;
}

std::string encode(char32_t cp) {
  std::string out;
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

std::string encode(std::u32string_view cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t cp : cps) out += encode(cp);
  return out;
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    std::size_t len = decode_one(s, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string sanitize_utf8(std::string_view s) {
  if (is_valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for_each_char(s, [&](char32_t cp, std::size_t at, std::size_t len) {
    if (cp == kReplacement && len == 1)
      out += encode(kReplacement);
    else
      out.append(s.substr(at, len));
    return true;
  });
  return out;
}

bool is_whitespace(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x1F) || cp == 0x20 ||
         cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::size_t length(std::string_view s) {
  std::size_t n = 0;
  for_each_char(s, [&](char32_t, std::size_t, std::size_t) {
    ++n;
    return true;
  });
  return n;
}

std::string cut(std::string_view s, std::size_t n) {
  std::size_t end = 0, count = 0;
  for_each_char(s, [&](char32_t, std::size_t at, std::size_t len) {
    if (count == n) return false;
    ++count;
    end = at + len;
    return true;
  });
  return std::string(s.substr(0, end));
}

std::string trim(std::string_view s) {
  std::size_t begin = s.size(), end = 0;
  for_each_char(s, [&](char32_t cp, std::size_t at, std::size_t len) {
    if (!is_whitespace(cp)) {
      if (begin == s.size()) begin = at;
      end = at + len;
    }
    return true;
  });
  if (begin >= end) return {};
  return std::string(s.substr(begin, end - begin));
}

std::vector<std::string> split_whitespace(std::string_view s) {
  std::vector<std::string> pieces;
  std::string current;
  for_each_char(s, [&](char32_t cp, std::size_t at, std::size_t len) {
    if (is_whitespace(cp)) {
      if (!current.empty()) pieces.push_back(std::move(current));
      current.clear();
    } else {
      current.append(s.substr(at, len));
    }
    return true;
  });
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

std::string collapse(std::string_view s) {
  std::string out;
  for (const auto& piece : split_whitespace(s)) {
    if (!out.empty()) out.push_back(' ');
    out += piece;
  }
  return out;
}

std::string compact(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for_each_char(s, [&](char32_t cp, std::size_t at, std::size_t len) {
    if (!is_whitespace(cp)) out.append(s.substr(at, len));
    return true;
  });
  return out;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool contains(std::string_view s, std::string_view needle) {
  return s.find(needle) != std::string_view::npos;
}

std::string to_lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && to_lower_ascii(a) == to_lower_ascii(b);
}

std::optional<std::size_t> parse_count(std::string_view s) {
  const std::string digits = trim(s);
  if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(std::stoull(digits));
}

}  // namespace text
