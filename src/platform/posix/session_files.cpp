#include "platform/posix/session_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace platform::posix {
namespace {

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
// that others may write to, since its files decide who runs.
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

std::string session_folder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    struct stat info {};
    if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) return runtime;
  }
  return private_tmp_folder();
}

}  // namespace

std::string session_file(const std::string& name, const std::string& extension) {
  return session_folder() + "/" + sanitised(name) + extension;
}

}  // namespace platform::posix
