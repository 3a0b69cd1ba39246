#pragma once
// Starting a program in a new session with its standard streams redirected.
#include <string>
#include <vector>

#include "platform/processes.h"

namespace platform::posix {

// Starts `options.command`; returns the new process's id. Detached programs
// are started through an intermediate process so that init adopts them.
// Throws std::runtime_error (with the exec failure's reason) when the
// program cannot be started.
ProcessId start_program(const SpawnOptions& options);

}  // namespace platform::posix
