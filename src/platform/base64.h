#pragma once
// Standard Base64 (RFC 4648, with padding) for protected secrets stored as text.
#include <optional>
#include <string>
#include <string_view>

namespace platform::base64 {

std::string encode(std::string_view bytes);
// Absent when `text` is not well-formed padded Base64.
std::optional<std::string> decode(std::string_view text);

}  // namespace platform::base64
