#include "platform/platform.h"
#include "platform/posix/posix_processes.h"

namespace platform {

Processes& native_processes() {
  static PosixProcesses processes;
  return processes;
}

}  // namespace platform
