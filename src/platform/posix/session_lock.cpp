#include "platform/session_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/posix/session_files.h"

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

}  // namespace

std::unique_ptr<SessionLock> acquire_session_lock(const std::string& name) {
  const std::string path = posix::session_file(name, ".lock");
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
