#pragma once
// A process table for tests that start, find and kill processes without
// real ones: what was started (with its exact command), which trees were
// killed, and which ids run which program.
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/processes.h"

namespace fake {

class FakeProcesses : public platform::Processes {
 public:
  using ProcessId = platform::ProcessId;

  std::string own_path = "/opt/kesu/kesu-agent";
  // Running processes: id -> executable path.
  std::map<ProcessId, std::string> running;
  // Descendants that die with a killed tree.
  std::map<ProcessId, std::vector<ProcessId>> children;
  // Every start, in order; every killed tree's root, in order.
  std::vector<platform::SpawnOptions> spawned;
  std::vector<ProcessId> killed_trees;
  // Called after each start with the new id (a started program's own doings).
  std::function<void(ProcessId)> on_spawn;
  // The next start fails as if the program could not be run.
  bool refuse_spawn = false;
  ProcessId next_pid = 7000;

  ProcessId run_own_program(ProcessId pid) {
    running[pid] = own_path;
    return pid;
  }

  ProcessId spawn(const platform::SpawnOptions& options) override {
    if (refuse_spawn) throw std::runtime_error("cannot start " + options.command.front());
    const ProcessId pid = next_pid++;
    running[pid] = options.command.front();
    spawned.push_back(options);
    if (on_spawn) on_spawn(pid);
    return pid;
  }
  std::optional<int> wait(ProcessId child, double) override {
    throw std::invalid_argument("not a waitable child: " + std::to_string(child));
  }
  void terminate(ProcessId pid) override { running.erase(pid); }
  void kill(ProcessId pid) override { running.erase(pid); }
  void kill_tree(ProcessId pid) override {
    if (pid <= 0) return;
    killed_trees.push_back(pid);
    for (ProcessId child : children[pid]) running.erase(child);
    running.erase(pid);
  }
  bool is_running(ProcessId pid) override { return pid > 0 && running.count(pid) > 0; }
  std::string image_path(ProcessId pid) override {
    const auto it = running.find(pid);
    return it == running.end() ? "" : it->second;
  }
  bool runs_own_program(ProcessId pid) override { return image_path(pid) == own_path; }
  std::string own_executable() override { return own_path; }
  ProcessId own_pid() override { return 100; }
  void catch_interrupts() override {}
  bool interrupted() override { return false; }
  bool wait_for_interrupt(double) override { return interrupted(); }
};

}  // namespace fake
