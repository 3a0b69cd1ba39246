#pragma once
// Workers that live on virtual time, for the watchdog's timing rules with
// the product's own pacing: each start runs the test's script, which plans
// the worker's life on the clock (when it writes its activity file, when it
// ends) and says whether it heeds a request to end. The supervisor's pauses
// and waits pass at once; the activity file and the log are real files.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/processes.h"

namespace supervisor_test {

class VirtualWorkers : public platform::Processes {
 public:
  using ProcessId = platform::ProcessId;

  explicit VirtualWorkers(platform::VirtualClock& clock) : clock_(clock) {}

  // The activity file the workers write.
  std::filesystem::path activity_file;

  // Plans the life of each worker as it starts.
  std::function<void(ProcessId)> script;
  // What happened to the workers, with the moments on the clock:
  // "start 0", "terminate 182", "kill 194", ...
  std::vector<std::string> events;

  // --- For scripts ---
  // The worker ignores requests to end; only a kill ends it.
  void ignore_terminate(ProcessId pid) { workers_.at(pid).heeds_terminate = false; }
  // At `at` seconds after its start, while it runs, the worker writes its
  // activity file, dated `dated` seconds from that moment.
  void write_activity(ProcessId pid, double at, double dated = 0) {
    after_start(pid, at, [this, dated] { touch(activity_file, clock_.wall() + dated); });
  }
  void write_activity_every(ProcessId pid, double first, double period, double until) {
    for (double at = first; at <= until; at += period) write_activity(pid, at);
  }
  void delete_activity(ProcessId pid, double at) {
    after_start(pid, at, [this] { std::filesystem::remove(activity_file); });
  }
  void exit_at(ProcessId pid, double at, int status) {
    after_start(pid, at, [this, pid, status] { end(pid, status); });
  }

  // --- platform::Processes ---
  ProcessId spawn(const platform::SpawnOptions&) override {
    const ProcessId pid = next_pid_++;
    workers_[pid].started = clock_.monotonic();
    note("start");
    if (script) script(pid);
    return pid;
  }
  std::optional<int> wait(ProcessId child, double timeout_seconds) override {
    const auto found = workers_.find(child);
    if (found == workers_.end() || found->second.collected) {
      throw std::invalid_argument("not a waitable child: " + std::to_string(child));
    }
    const double deadline = clock_.monotonic() + timeout_seconds;
    for (;;) {
      if (const auto status = found->second.exit_status) {
        found->second.collected = true;
        return status;
      }
      const double left = deadline - clock_.monotonic();
      if (left <= 0) return std::nullopt;
      clock_.sleep(std::min(left, 0.05));
    }
  }
  void terminate(ProcessId pid) override {
    note("terminate");
    if (workers_.at(pid).heeds_terminate) end(pid, 143);
  }
  void kill(ProcessId pid) override {
    note("kill");
    end(pid, 137);
  }
  void kill_tree(ProcessId pid) override { kill(pid); }
  bool is_running(ProcessId pid) override { return running(pid); }
  std::string image_path(ProcessId) override { return ""; }
  bool runs_own_program(ProcessId) override { return false; }
  std::string own_executable() override { return "/opt/kesu/kesu-agent"; }
  ProcessId own_pid() override { return 100; }
  void catch_interrupts() override {}
  bool interrupted() override { return false; }
  bool wait_for_interrupt(double) override { return interrupted(); }

 private:
  struct Worker {
    double started = 0;
    bool heeds_terminate = true;
    std::optional<int> exit_status;
    bool collected = false;
  };

  static void touch(const std::filesystem::path& file, double wall_seconds) {
    std::ofstream(file, std::ios::binary) << R"({"stage":"loop"})";
    const auto since_epoch = std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(wall_seconds));
    std::filesystem::last_write_time(
        file, std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(since_epoch)));
  }

  bool running(ProcessId pid) const {
    const auto found = workers_.find(pid);
    return found != workers_.end() && !found->second.exit_status;
  }
  void after_start(ProcessId pid, double at, std::function<void()> action) {
    clock_.schedule_at(workers_.at(pid).started + at, [this, pid, action = std::move(action)] {
      if (running(pid)) action();
    });
  }
  void end(ProcessId pid, int status) {
    Worker& worker = workers_.at(pid);
    if (!worker.exit_status) worker.exit_status = status;
  }
  void note(const std::string& what) {
    char moment[32];
    std::snprintf(moment, sizeof moment, "%g", clock_.monotonic());
    events.push_back(what + " " + moment);
  }

  platform::VirtualClock& clock_;
  std::map<ProcessId, Worker> workers_;
  ProcessId next_pid_ = 5000;
};

}  // namespace supervisor_test
