#pragma once
// Child processes and process queries. Process ids are plain integers above
// the boundary; a backend keeps whatever OS handle a child needs until its
// exit status has been collected.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using ProcessId = std::int64_t;

struct SpawnOptions {
  // The program (a path, or a name looked up on PATH) and its arguments.
  std::vector<std::string> command;
  // Standard output and standard error are appended to this file, which is
  // created when missing; empty: both go to the null device. Standard input
  // is always the null device.
  std::string output_file;
  // A detached process is not ours to wait for: it outlives this process and
  // is never reaped by it (the controller window starting a supervisor).
  bool detached = false;
  // The child never outlives this process, however this process ends
  // (killed, crashed): the supervisor's worker. On Windows the child runs in
  // a job that closes with this process; on Linux it gets a parent-death
  // signal, which the kernel ties to the starting thread, so start such
  // children from a thread that lives as long as the process.
  bool ends_with_parent = false;
};

class Processes {
 public:
  virtual ~Processes() = default;

  // Starts a process without a console window (on POSIX: in a new session,
  // without a controlling terminal) and returns its id. Throws
  // std::runtime_error when the program cannot be started.
  virtual ProcessId spawn(const SpawnOptions& options) = 0;

  // Waits up to `timeout_seconds` (0: just looks), polling on the installed
  // clock, for a child started by `spawn` (not detached) to end. Returns its
  // exit status, or absent while it still runs. A child ended by a signal
  // reports 128 plus the signal number. The status is given once; after
  // that the id is forgotten, since the OS may reuse it. Throws
  // std::invalid_argument for an id that is not such a child.
  virtual std::optional<int> wait(ProcessId child, double timeout_seconds) = 0;

  // Asks the process to end (SIGTERM; TerminateProcess on Windows).
  virtual void terminate(ProcessId pid) = 0;
  // Ends the process at once (SIGKILL; TerminateProcess on Windows).
  virtual void kill(ProcessId pid) = 0;
  // Ends the process and all its descendants at once (on Windows
  // `taskkill /PID <pid> /T /F`) and returns when they are gone (or after a
  // few seconds). Errors are ignored.
  virtual void kill_tree(ProcessId pid) = 0;

  // Process-alive test (on Windows `tasklist /FI "PID eq <pid>" /NH`). An id
  // of 0 or less is never running, and the operations above ignore it.
  virtual bool is_running(ProcessId pid) = 0;
  // Full path of the process's executable; "" when it cannot be read.
  virtual std::string image_path(ProcessId pid) = 0;
  // True when the process runs the same executable file as this process,
  // so a reused id of an unrelated program is never taken for ours.
  virtual bool runs_own_program(ProcessId pid) = 0;

  // Full path of this process's executable.
  virtual std::string own_executable() = 0;
  virtual ProcessId own_pid() = 0;

  // From now on an interrupt (Ctrl+C, SIGINT) sets a flag instead of ending
  // the process; clears the flag.
  virtual void catch_interrupts() = 0;
  // As `catch_interrupts`, and a request to terminate (SIGTERM where the
  // system has it) sets the same flag: for programs that stop cleanly.
  virtual void catch_stop_requests() { catch_interrupts(); }
  // True once an interrupt arrived after `catch_interrupts`.
  virtual bool interrupted() = 0;
  // Blocks until an interrupt has arrived (true) or `seconds` have passed
  // (false). It is woken by the interrupt itself, on real time: waiting for
  // Ctrl+C is waiting for another thread, not a pause of the UI.
  virtual bool wait_for_interrupt(double seconds) = 0;
};

}  // namespace platform
