#pragma once
// The live children of a process, read from Linux /proc: how tests of the
// real programs find the worker a supervisor started.
#include <vector>

#include "platform/processes.h"

namespace testsupport {

// The processes whose parent is `parent`; children that have ended but not
// been collected yet (zombies) are left out.
std::vector<platform::ProcessId> children_of(platform::ProcessId parent);

}  // namespace testsupport
