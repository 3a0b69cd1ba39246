#include "platform/session_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

// The kernel drops an flock when the last descriptor closes, which also
// happens when the holder dies; the descriptor is close-on-exec so a child
// never keeps the lock alive after its parent is gone.
class FileSessionLock : public SessionLock {
 public:
  explicit FileSessionLock(int fd) : fd_(fd) {}
  ~FileSessionLock() override { ::close(fd_); }

 private:
  int fd_;
};

std::string sanitised(const std::string& name) {
  std::string out;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    out += plain ? c : '_';
  }
  if (out.empty() || out.front() == '.') out.insert(out.begin(), '_');
  return out;
}

// A folder only this user can enter; refuses one that someone else owns or
// that others may write to, since its lock files decide who runs.
std::string private_tmp_folder() {
  const std::string dir = "/tmp/kesu-agent-" + std::to_string(::getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot create " + dir + ": " + std::strerror(errno));
  }
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 0077) != 0) {
    throw std::runtime_error(dir + " is not a private folder of this user");
  }
  return dir;
}

std::string lock_folder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    struct stat info {};
    if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) return runtime;
  }
  return private_tmp_folder();
}

}  // namespace

std::unique_ptr<SessionLock> acquire_session_lock(const std::string& name) {
  const std::string path = lock_folder() + "/" + sanitised(name) + ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::runtime_error("cannot open the lock file " + path + ": " + std::strerror(errno));
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return nullptr;
    throw std::runtime_error("cannot lock " + path + ": " + std::strerror(error));
  }
  return std::make_unique<FileSessionLock>(fd);
}

}  // namespace platform
