#include "platform/platform.h"
#include "platform/posix/aes_gcm_secrets.h"

namespace platform {

Secrets& native_secrets() {
  static AesGcmSecrets secrets;
  return secrets;
}

}  // namespace platform
