#pragma once
// Processes on Windows: CreateProcessW without a console window,
// TerminateProcess, and the system's tasklist / taskkill commands.
#include <map>
#include <mutex>

#include "platform/processes.h"
#include "platform/win32/unique_handle.h"

namespace platform {

class Win32Processes : public Processes {
 public:
  ProcessId spawn(const SpawnOptions& options) override;
  std::optional<int> wait(ProcessId child, double timeout_seconds) override;
  void terminate(ProcessId pid) override;
  void kill(ProcessId pid) override;
  void kill_tree(ProcessId pid) override;
  bool is_running(ProcessId pid) override;
  std::string image_path(ProcessId pid) override;
  bool runs_own_program(ProcessId pid) override;
  std::string own_executable() override;
  ProcessId own_pid() override;
  void catch_interrupts() override;
  bool interrupted() override;
  bool wait_for_interrupt(double seconds) override;

 private:
  // The job that ends every child started with `ends_with_parent` when this
  // process ends: its one handle closes with the process. Null when no such
  // job can be made.
  HANDLE parent_bound_job();

  std::mutex mutex_;
  win32::UniqueHandle job_;
  // Children started here whose exit status has not been handed out yet.
  std::map<ProcessId, win32::UniqueHandle> children_;
};

}  // namespace platform
