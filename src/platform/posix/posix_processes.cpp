#include "platform/posix/posix_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/posix/posix_spawn_child.h"

namespace platform {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;
// The handler writes a byte here, so a wait for the interrupt is woken by
// it (a write is all a signal handler may do).
int g_wake[2] = {-1, -1};

extern "C" void on_interrupt(int) {
  const int saved = errno;
  g_interrupted = 1;
  if (g_wake[1] >= 0) (void)!::write(g_wake[1], "!", 1);
  errno = saved;
}

// Made once, before the handler is installed.
void open_wake_pipe() {
  if (g_wake[0] >= 0) return;
  int ends[2];
  if (::pipe(ends) != 0) return;
  for (int fd : ends) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  g_wake[0] = ends[0];
  g_wake[1] = ends[1];
}

void drain_wake_pipe() {
  char bytes[64];
  while (g_wake[0] >= 0 && ::read(g_wake[0], bytes, sizeof bytes) > 0) {
  }
}

// How often a timed wait looks at its child.
constexpr double kWaitStep = 0.02;
// How long killing a tree waits for its members to be gone.
constexpr double kTreeEndLimit = 5.0;
// How long, and in which steps, it waits for one member to stop.
constexpr double kStopSettleLimit = 1.0;
constexpr double kStopSettleStep = 0.001;

struct ProcStat {
  char state = '?';
  ProcessId parent = 0;
};

// State and parent from /proc/<pid>/stat; the command name in it may hold
// spaces and parentheses, so fields are read after its last ')'.
std::optional<ProcStat> read_stat(ProcessId pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  const auto close = line.rfind(')');
  if (close == std::string::npos || close + 4 > line.size()) return std::nullopt;
  ProcStat stat;
  stat.state = line[close + 2];
  try {
    stat.parent = std::stoll(line.substr(close + 4));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return stat;
}

std::multimap<ProcessId, ProcessId> children_by_parent() {
  std::multimap<ProcessId, ProcessId> children;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    const ProcessId pid = std::stoll(name);
    if (const auto stat = read_stat(pid)) children.emplace(stat->parent, pid);
  }
  return children;
}

void send_signal(ProcessId pid, int sig) {
  if (pid > 0) ::kill(static_cast<pid_t>(pid), sig);
}

// Stops the process and returns once it is stopped (or gone, or after a
// short while): a stop signal takes effect only when the process next runs,
// and until then it may still start a child that a scan would miss.
void stop_process(ProcessId pid) {
  send_signal(pid, SIGSTOP);
  Clock& clk = clock();
  const double deadline = clk.monotonic() + kStopSettleLimit;
  for (;;) {
    const auto stat = read_stat(pid);
    if (!stat || stat->state == 'T' || stat->state == 'Z' || stat->state == 'X') return;
    if (clk.monotonic() >= deadline) return;
    clk.sleep(kStopSettleStep);
  }
}

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

}  // namespace

ProcessId PosixProcesses::spawn(const SpawnOptions& options) {
  const ProcessId pid = posix::start_program(options);
  if (!options.detached) {
    std::lock_guard lock(mutex_);
    children_[pid] = true;
  }
  return pid;
}

std::optional<int> PosixProcesses::reap(ProcessId child) {
  int status = 0;
  pid_t rc;
  do {
    rc = ::waitpid(static_cast<pid_t>(child), &status, WNOHANG);
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) return std::nullopt;
  std::lock_guard lock(mutex_);
  children_.erase(child);
  if (rc < 0) throw std::runtime_error("the child process " + std::to_string(child) + " was collected elsewhere");
  return decode_status(status);
}

std::optional<int> PosixProcesses::wait(ProcessId child, double timeout_seconds) {
  {
    std::lock_guard lock(mutex_);
    if (!children_.count(child)) {
      throw std::invalid_argument("process " + std::to_string(child) + " is not a child waiting to be collected");
    }
  }
  Clock& clk = clock();
  const double deadline = clk.monotonic() + timeout_seconds;
  for (;;) {
    if (auto status = reap(child)) return status;
    const double left = deadline - clk.monotonic();
    if (left <= 0) return std::nullopt;
    clk.sleep(std::min(left, kWaitStep));
  }
}

void PosixProcesses::terminate(ProcessId pid) { send_signal(pid, SIGTERM); }

void PosixProcesses::kill(ProcessId pid) { send_signal(pid, SIGKILL); }

void PosixProcesses::kill_tree(ProcessId pid) {
  if (pid <= 0) return;
  // Stop every member first so none can start new children or be adopted
  // away between the scan and the kill; repeat the scan until it is closed.
  std::set<ProcessId> tree{pid};
  stop_process(pid);
  for (bool grew = true; grew;) {
    grew = false;
    const auto children = children_by_parent();
    for (const ProcessId member : std::set<ProcessId>(tree)) {
      auto [begin, end] = children.equal_range(member);
      for (auto it = begin; it != end; ++it) {
        if (tree.insert(it->second).second) {
          stop_process(it->second);
          grew = true;
        }
      }
    }
  }
  for (const ProcessId member : tree) send_signal(member, SIGKILL);
  // Killing is asynchronous; return once the members are gone, so what they
  // held (locks, files) is free for whoever starts next.
  Clock& clk = clock();
  const double deadline = clk.monotonic() + kTreeEndLimit;
  for (const ProcessId member : tree) {
    while (is_running(member) && clk.monotonic() < deadline) clk.sleep(kWaitStep);
  }
}

bool PosixProcesses::is_running(ProcessId pid) {
  if (pid <= 0) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  // An ended child that nobody collected yet is no longer running.
  const auto stat = read_stat(pid);
  return !stat || stat->state != 'Z';
}

std::string PosixProcesses::image_path(ProcessId pid) {
  if (pid <= 0) return "";
  std::error_code ec;
  std::string path = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
  if (ec) return "";
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

bool PosixProcesses::runs_own_program(ProcessId pid) {
  const std::string path = image_path(pid);
  return !path.empty() && path == own_executable();
}

std::string PosixProcesses::own_executable() { return image_path(::getpid()); }

ProcessId PosixProcesses::own_pid() { return ::getpid(); }

void PosixProcesses::catch_interrupts() {
  open_wake_pipe();
  drain_wake_pipe();
  g_interrupted = 0;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
}

void PosixProcesses::catch_stop_requests() {
  catch_interrupts();
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
}

bool PosixProcesses::interrupted() { return g_interrupted != 0; }

bool PosixProcesses::wait_for_interrupt(double seconds) {
  open_wake_pipe();
  if (g_interrupted == 0) {
    pollfd wake{g_wake[0], POLLIN, 0};
    ::poll(&wake, g_wake[0] >= 0 ? 1 : 0, static_cast<int>(std::max(0.0, seconds) * 1000));
    drain_wake_pipe();
  }
  return g_interrupted != 0;
}

}  // namespace platform
