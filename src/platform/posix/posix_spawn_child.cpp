#include "platform/posix/posix_spawn_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

extern char** environ;

namespace platform::posix {
namespace {

// One descriptor, closed when the owner ends.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Messages from the forked side to the parent through the report pipe. Each
// is written in one write(2) below PIPE_BUF, so they never interleave.
struct Report {
  char tag;       // 'P': the detached program's id; 'E': exec failed; 'F': fork failed
  int32_t value;  // the id or the errno
};

[[noreturn]] void fail_error(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

// Moves a descriptor to 3 or above, so redirecting 0..2 in the child can
// never overwrite it.
int above_standard(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int error = errno;
  ::close(fd);
  if (moved < 0) fail_error("cannot duplicate a descriptor", error);
  return moved;
}

std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  throw std::runtime_error("cannot start " + name + ": not found on PATH");
}

void send_report(int fd, char tag, int32_t value) {
  const Report report{tag, value};
  ssize_t rc;
  do {
    rc = ::write(fd, &report, sizeof report);
  } while (rc < 0 && errno == EINTR);
}

// Runs in the forked child: only async-signal-safe calls from here on.
// `parent` (when above 0) is the process the child must not outlive.
[[noreturn]] void exec_program(const char* path, char* const argv[], int in_fd, int out_fd, int report_fd,
                               pid_t parent) {
  if (parent > 0) {
    // The signal survives exec. The parent may have died before it was
    // armed; then the child is already an orphan and must not start.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
  }
  ::setsid();
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGCHLD}) ::sigaction(sig, &default_action, nullptr);

  ::dup2(in_fd, 0);
  ::dup2(out_fd, 1);
  ::dup2(out_fd, 2);
  for (int fd = 0; fd <= 2; ++fd) ::fcntl(fd, F_SETFD, 0);
  // Nothing else of the parent's leaks into the program (the report pipe
  // closes itself on exec).
  const bool closed = (report_fd == 3 || ::close_range(3, report_fd - 1, 0) == 0) &&
                      ::close_range(report_fd + 1, ~0U, 0) == 0;
  if (!closed) {
    const long max_fd = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (max_fd > 0 && max_fd < 65536 ? max_fd : 65536); ++fd) {
      if (fd != report_fd) ::close(fd);
    }
  }
  ::execve(path, argv, environ);
  send_report(report_fd, 'E', errno);
  ::_exit(127);
}

void read_reports(int fd, std::optional<int32_t>& pid, std::optional<int32_t>& exec_error,
                  std::optional<int32_t>& fork_error) {
  Report report{};
  for (;;) {
    const ssize_t n = ::read(fd, &report, sizeof report);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof report)) return;  // end of pipe
    if (report.tag == 'P') pid = report.value;
    if (report.tag == 'E') exec_error = report.value;
    if (report.tag == 'F') fork_error = report.value;
  }
}

void wait_for(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

ProcessId start_program(const SpawnOptions& options) {
  if (options.command.empty()) throw std::invalid_argument("no program to start");
  const std::string path = find_program(options.command.front());
  std::vector<std::string> args(options.command);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  Descriptor in(above_standard(::open("/dev/null", O_RDONLY | O_CLOEXEC)));
  if (in.get() < 0) fail_error("cannot open the null device", errno);
  Descriptor out(above_standard(
      options.output_file.empty() ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
                                  : ::open(options.output_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600)));
  if (out.get() < 0) fail_error("cannot open " + (options.output_file.empty() ? "the null device" : options.output_file), errno);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) fail_error("cannot create a pipe", errno);
  Descriptor report_read(above_standard(ends[0]));
  Descriptor report_write(above_standard(ends[1]));

  const pid_t parent = options.ends_with_parent && !options.detached ? ::getpid() : 0;
  const pid_t child = ::fork();
  if (child < 0) fail_error("cannot start " + path, errno);
  if (child == 0) {
    ::close(report_read.get());
    if (options.detached) {
      const pid_t program = ::fork();
      if (program < 0) {
        send_report(report_write.get(), 'F', errno);
        ::_exit(127);
      }
      if (program > 0) {
        send_report(report_write.get(), 'P', program);
        ::_exit(0);
      }
    }
    exec_program(path.c_str(), argv.data(), in.get(), out.get(), report_write.get(), parent);
  }

  report_write.reset();
  std::optional<int32_t> program, exec_error, fork_error;
  read_reports(report_read.get(), program, exec_error, fork_error);
  if (options.detached) {
    wait_for(child);
    if (fork_error) fail_error("cannot start " + path, *fork_error);
    if (exec_error) fail_error("cannot start " + path, *exec_error);
    if (!program) throw std::runtime_error("cannot start " + path);
    return *program;
  }
  if (exec_error) {
    wait_for(child);
    fail_error("cannot start " + path, *exec_error);
  }
  return child;
}

}  // namespace platform::posix
