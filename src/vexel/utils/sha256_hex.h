#pragma once
// SHA-256 of bytes as 64 lowercase hexadecimal digits: the signature of a
// chat row's text and the fingerprint of a friend request.
#include <string>
#include <string_view>

namespace vexel {

std::string sha256_hex(std::string_view bytes);

}  // namespace vexel
