#pragma once
// The system's own command-line tools, run by their full path in the system
// folder: a bare name would be looked up in the program's folder and the
// current folder first, where anyone could leave a tasklist.exe.
#include <optional>
#include <string>

#include "platform/processes.h"

namespace platform::win32 {

// How long a system command may take before it is given up.
inline constexpr double TASKLIST_LIMIT_SECONDS = 10;
inline constexpr double TASKKILL_LIMIT_SECONDS = 8;

// `file` (e.g. "tasklist.exe") in the system folder, UTF-8.
std::string system_program(const char* file);

// `taskkill /PID pid /T /F`: ends the process and all its descendants.
// False when taskkill could not be run or did not end within the limit.
bool taskkill_tree(ProcessId pid, double limit_seconds = TASKKILL_LIMIT_SECONDS);

// What `tasklist /FI "PID eq pid" /NH` prints; absent when it could not be
// run or did not end within the limit.
std::optional<std::string> tasklist_for(ProcessId pid, double limit_seconds = TASKLIST_LIMIT_SECONDS);

}  // namespace platform::win32
