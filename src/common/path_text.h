#pragma once
// Paths as UTF-8 text and back (std::filesystem uses char8_t for that in
// C++20, and the system code page on Windows for plain strings).
#include <filesystem>
#include <string>
#include <string_view>

namespace fileio {

std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(std::string_view utf8);

}  // namespace fileio
