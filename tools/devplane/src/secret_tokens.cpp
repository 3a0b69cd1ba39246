/*
 * Makes random secrets, digests them and compares them, with OpenSSL doing the cryptography. Both
 * public functions that return text use the same hex writer, and a failure in OpenSSL throws
 * instead of giving a weak or empty value.
 */
#include "secret_tokens.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace devplane {

namespace {

using Digest = std::array<unsigned char, 32>;

Digest digest(std::string_view text) {
  Digest out{};
  unsigned int size = 0;
  // The output buffer must hold the full 32 bytes that SHA-256 writes.
  if (EVP_Digest(text.data(), text.size(), out.data(), &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return out;
}

std::string hex(const unsigned char* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    // High half first: the byte 0xa5 becomes "a5".
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return out;
}

}  // namespace

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  // A result other than 1 means the buffer cannot be used as random bytes.
  if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
    throw std::runtime_error("the system's random generator failed");
  }
  return hex(buffer.data(), buffer.size());
}

std::string digest_hex(std::string_view text) {
  const Digest d = digest(text);
  return hex(d.data(), d.size());
}

bool secrets_equal(std::string_view a, std::string_view b) {
  // Digests first, so that the comparison has one length whatever was sent.
  const Digest da = digest(a);
  const Digest db = digest(b);
  return CRYPTO_memcmp(da.data(), db.data(), da.size()) == 0;
}

}  // namespace devplane
