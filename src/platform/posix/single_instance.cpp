#include "platform/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/posix/session_files.h"
#include "platform/session_lock.h"

namespace platform {
namespace {

constexpr double kConnectRetrySeconds = 0.05;

std::optional<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path)) return std::nullopt;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// A listening socket at `path`; -1 when it cannot be had.
int listen_at(const std::string& path) {
  const auto address = socket_address(path);
  if (!address) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Whoever holds the lock owns the name: a socket left by a killed holder
  // goes.
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The session lock, and a socket on which each connection is one request to
// come to the front.
class SocketInstanceClaim : public InstanceClaim {
 public:
  SocketInstanceClaim(std::unique_ptr<SessionLock> lock, std::string socket_path)
      : lock_(std::move(lock)), socket_path_(std::move(socket_path)), listener_(listen_at(socket_path_)) {}
  ~SocketInstanceClaim() override {
    if (listener_ < 0) return;
    ::close(listener_);
    ::unlink(socket_path_.c_str());
  }
  SocketInstanceClaim(const SocketInstanceClaim&) = delete;
  SocketInstanceClaim& operator=(const SocketInstanceClaim&) = delete;

  bool raise_requested() override {
    bool asked = false;
    while (listener_ >= 0) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        if (errno == EINTR) continue;
        break;
      }
      ::close(connection);
      asked = true;
    }
    return asked;
  }

 private:
  std::unique_ptr<SessionLock> lock_;
  std::string socket_path_;
  int listener_;
};

bool connect_once(const sockaddr_un& address) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  ::close(fd);
  return rc == 0;
}

}  // namespace

std::unique_ptr<InstanceClaim> claim_instance(const std::string& name) {
  auto lock = acquire_session_lock(name);
  if (!lock) return nullptr;
  return std::make_unique<SocketInstanceClaim>(std::move(lock), posix::session_file(name, ".sock"));
}

bool ask_holder_to_raise(const std::string& name, double seconds) {
  const auto address = socket_address(posix::session_file(name, ".sock"));
  if (!address) return false;
  Clock& clk = clock();
  const double deadline = clk.monotonic() + seconds;
  // A holder that is still starting has its lock before its socket.
  for (;;) {
    if (connect_once(*address)) return true;
    if (clk.monotonic() >= deadline) return false;
    clk.sleep(kConnectRetrySeconds);
  }
}

}  // namespace platform
