#pragma once
// Protection of secrets at rest (access token, registration code) for the
// current user: DPAPI on Windows, AES-256-GCM under a per-user key file
// elsewhere. Protected values are text, so they fit a database column or a
// JSON member, and carry a mark that tells them from plain values an
// earlier version stored.
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class SecretError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The key that protects the secrets can be read by other users: nothing is
// protected or opened with it until its owner closes it. The message names
// the fix.
class SecretKeyExposed : public SecretError {
 public:
  using SecretError::SecretError;
};

class Secrets {
 public:
  virtual ~Secrets() = default;
  // The text to store for `plain`.
  virtual std::string protect(std::string_view plain) = 0;
  // The plain secret of a stored value. A value without the protection mark
  // is plain text from an earlier version and comes back unchanged. Throws
  // SecretError when a protected value cannot be opened (another user's,
  // damaged, or the key is gone).
  virtual std::string unprotect(std::string_view stored) = 0;
  // True when `stored` carries the protection mark.
  virtual bool is_protected(std::string_view stored) const = 0;
};

}  // namespace platform
