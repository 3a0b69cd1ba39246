#pragma once
// Starting a program as the user's shell would, outside the agent's process
// tree: stopping the agent (taskkill /T on the supervisor) must not take a
// WeChat that the agent restarted with it.
#include <string>

namespace platform::win32 {

// Starts `image_path` with the shell's process (Explorer) as its parent,
// in the program's own folder. False when it cannot be started so.
bool start_outside_process_tree(const std::string& image_path);

// Where the shell cannot be the parent: starts `image_path` in its own
// folder through the system's command processor, which leaves the agent's
// kill-on-close job and ends at once, so that the program is neither in the
// job nor below the agent in the process tree. False when it cannot be
// started so (a job that forbids leaving it, a path the command processor
// would read as a variable).
bool start_outside_agent_job(const std::string& image_path);

}  // namespace platform::win32
