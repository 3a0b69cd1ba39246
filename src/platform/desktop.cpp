#include "platform/desktop.h"

#include "common/text.h"

namespace platform {

Bytes unicode_text_bytes(std::string_view utf8) {
  Bytes out;
  out.reserve(utf8.size() * 2 + 2);
  auto put = [&](char16_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  };
  for (char32_t cp : text::decode(utf8)) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (cp >> 10)));
      put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      put(static_cast<char16_t>(cp));
    }
  }
  put(0);
  return out;
}

std::string text_from_unicode_bytes(const Bytes& data) {
  std::u32string cps;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    char32_t unit = data[i] | (data[i + 1] << 8);
    if (unit == 0) break;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < data.size()) {
      const char32_t low = data[i + 2] | (data[i + 3] << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        cps.push_back(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A lone surrogate becomes U+FFFD when encoded.
    cps.push_back(unit);
  }
  return text::encode(cps);
}

}  // namespace platform
