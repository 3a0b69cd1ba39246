#include <stdexcept>

#include "platform/platform.h"
#include "platform/processes.h"

namespace platform {

// Placeholder until this backend piece exists.
Processes& native_processes() { throw std::logic_error("native processes backend not available in this build"); }

}  // namespace platform
