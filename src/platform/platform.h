#pragma once
// The bundle of everything the product needs from the operating system.
// `main` uses the native backend; a test installs a simulated one with
// ScopedPlatform and gets the previous one back when the guard ends.
namespace uia {
class Automation;
}

namespace platform {

class Clock;
class Desktop;
class Processes;
class Secrets;

struct Platform {
  Clock* clock = nullptr;
  Desktop* desktop = nullptr;
  uia::Automation* automation = nullptr;
  Processes* processes = nullptr;
  Secrets* secrets = nullptr;
};

// The native backend (Win32 on Windows, POSIX plus the simulated desktop
// elsewhere). Each piece is created on first use and lives for the process.
Clock& native_clock();
Desktop& native_desktop();
uia::Automation& native_automation();
Processes& native_processes();
Secrets& native_secrets();
Platform native();

// The installed bundle; the native one until a guard replaces it.
const Platform& current();
Clock& clock();
Desktop& desktop();
uia::Automation& automation();
Processes& processes();
Secrets& secrets();

// Installs `replacement` (members left null keep the current piece) until
// the guard ends.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(const Platform& replacement);
  ~ScopedPlatform();
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  Platform previous_;
};

}  // namespace platform
