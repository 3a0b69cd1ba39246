#include "platform/platform.h"
#include "platform/sim/world.h"
#include "platform/uia.h"

namespace platform {

uia::Automation& native_automation() { return sim::native_world().automation(); }

}  // namespace platform
