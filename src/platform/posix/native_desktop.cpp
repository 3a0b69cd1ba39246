#include <stdexcept>

#include "platform/platform.h"
#include "platform/desktop.h"

namespace platform {

// Placeholder until this backend piece exists.
Desktop& native_desktop() { throw std::logic_error("native desktop backend not available in this build"); }

}  // namespace platform
