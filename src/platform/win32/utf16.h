#pragma once
// UTF-8 <-> UTF-16 for the wide Win32 API. Invalid input becomes U+FFFD
// instead of failing, like the rest of the product's text handling.
#include <string>
#include <string_view>

namespace platform::win32 {

std::wstring to_utf16(std::string_view utf8);
std::string to_utf8(std::wstring_view utf16);

}  // namespace platform::win32
