#pragma once
// Secrets protected with AES-256-GCM under a random 32-byte key that belongs
// to the current user and lives in a file only that user can read (0600).
// Stored form: "kesu-aesgcm:v1:" + Base64(nonce | ciphertext | tag).
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/secrets.h"

namespace platform {

inline constexpr std::string_view kAesGcmMark = "kesu-aesgcm:v1:";

class AesGcmSecrets : public Secrets {
 public:
  // `key_file` empty: the default per-user location, resolved at first use.
  explicit AesGcmSecrets(std::filesystem::path key_file = {});
  ~AesGcmSecrets() override;

  std::string protect(std::string_view plain) override;
  std::string unprotect(std::string_view stored) override;
  bool is_protected(std::string_view stored) const override;

  // $XDG_CONFIG_HOME/kesu-agent/secret.key, else ~/.config/kesu-agent/secret.key.
  static std::filesystem::path default_key_file();

 private:
  // The key, created on first need when `create` is set; throws SecretError
  // when it is missing (and not to be created) or damaged.
  const std::string& key(bool create);

  std::filesystem::path key_file_;
  std::mutex mutex_;
  std::optional<std::string> key_;
};

}  // namespace platform
