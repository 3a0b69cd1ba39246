#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>

#include "platform/sha256.h"

#ifdef _MSC_VER
#pragma comment(lib, "bcrypt.lib")
#endif

namespace platform {

Sha256Digest sha256(std::string_view bytes) {
  Sha256Digest digest{};
  // One provider for the process; opening it is the costly part.
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) handle = nullptr;
    return handle;
  }();
  if (!provider) throw std::runtime_error("SHA-256 is not available");
  const NTSTATUS status =
      BCryptHash(provider, nullptr, 0,
                 reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), static_cast<ULONG>(bytes.size()),
                 digest.data(), static_cast<ULONG>(digest.size()));
  if (status < 0) throw std::runtime_error("SHA-256 failed");
  return digest;
}

}  // namespace platform
