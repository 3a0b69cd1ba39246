#include <stdexcept>

#include "platform/platform.h"
#include "platform/uia.h"

namespace platform {

// Placeholder until this backend piece exists.
uia::Automation& native_automation() { throw std::logic_error("native automation backend not available in this build"); }

}  // namespace platform
