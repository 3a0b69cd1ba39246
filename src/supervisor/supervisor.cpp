#include "supervisor/supervisor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "common/atomic_file.h"
#include "common/path_text.h"
#include "common/private_files.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "supervisor/log_rolling.h"

namespace supervisor {
namespace {

namespace fs = std::filesystem;
using platform::ProcessId;

// How often long pauses look for an interrupt.
constexpr double kInterruptCheckSeconds = 0.1;

// supervisor.pid for the lifetime of the run, removed however it ends.
class PidFile {
 public:
  PidFile(fs::path path, ProcessId pid) : path_(std::move(path)) {
    fileio::write_file_atomically(path_, std::to_string(pid));
  }
  ~PidFile() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  PidFile(const PidFile&) = delete;
  PidFile& operator=(const PidFile&) = delete;

 private:
  fs::path path_;
};

// The agent log, open while one worker runs. The supervisor's lines end in
// CR LF and are flushed at once so they stand in order with the worker's
// own output, which the worker appends to the same file.
class AgentLog {
 public:
  explicit AgentLog(const fs::path& path) : out_(path, std::ios::app | std::ios::binary) {
    if (!out_) throw std::runtime_error("cannot open the agent log " + fileio::path_to_utf8(path));
    fileio::make_private_file(path);
  }
  void line(std::string_view text) {
    out_ << text << "\r\n";
    out_.flush();
  }

 private:
  std::ofstream out_;
};

// Sleeps on the platform clock; false as soon as an interrupt arrives.
bool pause(double seconds) {
  platform::Clock& clock = platform::clock();
  const double deadline = clock.monotonic() + seconds;
  for (;;) {
    if (platform::processes().interrupted()) return false;
    const double left = deadline - clock.monotonic();
    if (left <= 0) return true;
    clock.sleep(std::min(left, kInterruptCheckSeconds));
  }
}

// Seconds since the activity file was last written, never below 0; absent
// when its time cannot be read.
std::optional<double> activity_age(const fs::path& path) {
  std::error_code error;
  const auto written = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  const auto system_time = std::chrono::file_clock::to_sys(written);
  const double written_at = std::chrono::duration<double>(system_time.time_since_epoch()).count();
  return std::max(0.0, platform::clock().wall() - written_at);
}

std::string whole_seconds(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.0f", seconds);
  return buffer;
}

enum class WaitOutcome { ended, still_running, interrupted };

// Waits for a terminated worker; looks for interrupts while it waits.
WaitOutcome wait_for_end(ProcessId worker, double seconds) {
  platform::Clock& clock = platform::clock();
  const double deadline = clock.monotonic() + seconds;
  for (;;) {
    const double left = deadline - clock.monotonic();
    if (platform::processes().wait(worker, std::max(0.0, std::min(left, kInterruptCheckSeconds)))) {
      return WaitOutcome::ended;
    }
    if (platform::processes().interrupted()) return WaitOutcome::interrupted;
    if (left <= kInterruptCheckSeconds) return WaitOutcome::still_running;
  }
}

// Killed workers are not waited for, but are collected as soon as they are
// gone so that none lingers as a zombie.
void collect_ended(std::vector<ProcessId>& killed) {
  std::erase_if(killed, [](ProcessId pid) { return platform::processes().wait(pid, 0).has_value(); });
}

struct Run {
  const std::vector<std::string>& worker_command;
  const fs::path& log_path;
  fs::path activity_file;
  int watchdog_seconds;
  Pacing pacing;
  LogRolling rolling;
  std::vector<ProcessId> killed;
};

// One worker from start to end, with the log open throughout. Returns the
// supervisor's exit status when it must stop, absent to start the next.
std::optional<int> supervise_one_worker(Run& run) {
  platform::Processes& processes = platform::processes();
  platform::Clock& clock = platform::clock();
  std::error_code ignored;
  fs::remove(run.activity_file, ignored);  // a fresh worker starts without one
  roll_log_if_full(run.log_path, run.rolling);  // nobody has it open now
  AgentLog log(run.log_path);
  log.line("Supervisor starting worker; watchdog=" + std::to_string(run.watchdog_seconds) + "s");
  // A worker left without its supervisor would run unwatched and hold the
  // single-instance lock against every worker started after it.
  const ProcessId worker = processes.spawn(platform::SpawnOptions{
      .command = run.worker_command, .output_file = fileio::path_to_utf8(run.log_path), .ends_with_parent = true});
  const double started = clock.monotonic();

  for (;;) {
    collect_ended(run.killed);
    if (processes.interrupted()) return 0;
    if (const auto exit_status = processes.wait(worker, 0)) {
      log.line("Supervisor observed worker exit code " + std::to_string(*exit_status) + "; restarting.");
      if (*exit_status == 2) return 2;  // the worker rejects its configuration: restarting cannot help
      return std::nullopt;
    }
    const double inactive = activity_age(run.activity_file).value_or(clock.monotonic() - started);
    if (inactive > run.watchdog_seconds) {
      log.line("Supervisor watchdog: worker inactive for " + whole_seconds(inactive) + "s; terminating.");
      processes.terminate(worker);
      const WaitOutcome outcome = wait_for_end(worker, run.pacing.termination_wait_seconds);
      if (outcome == WaitOutcome::interrupted) return 0;
      if (outcome == WaitOutcome::still_running) {
        processes.kill(worker);
        run.killed.push_back(worker);
      }
      return std::nullopt;
    }
    if (!pause(run.pacing.poll_interval_seconds)) return 0;
  }
}

}  // namespace

int run_supervisor(const std::vector<std::string>& worker_command, const fs::path& state_dir, const fs::path& log_path,
                   int watchdog_seconds, double restart_delay_seconds, const Pacing& pacing) {
  platform::Processes& processes = platform::processes();
  processes.catch_interrupts();
  fileio::create_private_directory(state_dir);
  if (log_path.has_parent_path()) fileio::create_private_directory(log_path.parent_path());
  const PidFile pid_file(state_dir / PID_FILE_NAME, processes.own_pid());
  Run run{worker_command, log_path, state_dir / ACTIVITY_FILE_NAME, watchdog_seconds, pacing,
          LogRolling::from_environment(), {}};
  for (;;) {
    if (const auto exit_status = supervise_one_worker(run)) return *exit_status;
    if (!pause(restart_delay_seconds)) return 0;
  }
}

}  // namespace supervisor
