#include "platform/platform.h"

#include "platform/clock.h"

namespace platform {
namespace {

// Null members mean "native"; native pieces are created on first use so a
// process that never needs, say, the desktop never creates it.
Platform g_installed;

Platform& installed() { return g_installed; }

template <typename T>
T& pick(T* chosen, T& (*fallback)()) {
  return chosen ? *chosen : fallback();
}

}  // namespace

Platform native() {
  return Platform{&native_clock(), &native_desktop(), &native_automation(), &native_processes(),
                  &native_secrets()};
}

const Platform& current() { return installed(); }
Clock& clock() { return pick(installed().clock, native_clock); }
Desktop& desktop() { return pick(installed().desktop, native_desktop); }
uia::Automation& automation() { return pick(installed().automation, native_automation); }
Processes& processes() { return pick(installed().processes, native_processes); }
Secrets& secrets() { return pick(installed().secrets, native_secrets); }

ScopedPlatform::ScopedPlatform(const Platform& replacement) : previous_(installed()) {
  Platform& now = installed();
  if (replacement.clock) now.clock = replacement.clock;
  if (replacement.desktop) now.desktop = replacement.desktop;
  if (replacement.automation) now.automation = replacement.automation;
  if (replacement.processes) now.processes = replacement.processes;
  if (replacement.secrets) now.secrets = replacement.secrets;
}

ScopedPlatform::~ScopedPlatform() { installed() = previous_; }

}  // namespace platform
