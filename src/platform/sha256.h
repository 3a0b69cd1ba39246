#pragma once
// SHA-256 from the system's cryptography (OpenSSL's libcrypto on POSIX,
// BCrypt on Windows).
#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Throws std::runtime_error when the provider fails.
Sha256Digest sha256(std::string_view bytes);

}  // namespace platform
