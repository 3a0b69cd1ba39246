#pragma once
// Secrets the development control plane hands out (registration codes,
// access tokens, the operator token). Only their SHA-256 digests are kept;
// the values are random enough that a plain digest cannot be reversed.
#include <string>
#include <string_view>

namespace devplane {

// `bytes` random bytes from the system's generator, as lowercase hex.
std::string random_hex(std::size_t bytes);
// SHA-256 of the text, as 64 lowercase hex digits.
std::string digest_hex(std::string_view text);
// Compares two secrets in time that depends on neither content nor length.
bool secrets_equal(std::string_view a, std::string_view b);

}  // namespace devplane
