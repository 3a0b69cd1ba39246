#include <stdexcept>

#include "platform/platform.h"
#include "platform/secrets.h"

namespace platform {

// Placeholder until this backend piece exists.
Secrets& native_secrets() { throw std::logic_error("native secrets backend not available in this build"); }

}  // namespace platform
