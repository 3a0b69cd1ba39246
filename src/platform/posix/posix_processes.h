#pragma once
// Processes on Linux (and other systems with /proc): fork and exec with the
// standard streams redirected, signals for ending, /proc for queries.
#include <map>
#include <mutex>

#include "platform/processes.h"

namespace platform {

class PosixProcesses : public Processes {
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
  void catch_stop_requests() override;
  bool interrupted() override;
  bool wait_for_interrupt(double seconds) override;

 private:
  // Non-blocking look at one child; records and returns its status once ended.
  std::optional<int> reap(ProcessId child);

  std::mutex mutex_;
  // Children started here whose exit status has not been handed out yet.
  std::map<ProcessId, bool> children_;
};

}  // namespace platform
