#pragma once
// A lock held by at most one process per user logon session, released when
// its holder ends (also when it is killed). Windows: a named mutex in the
// session's namespace. Elsewhere: an advisory lock on a file in the user's
// runtime directory ($XDG_RUNTIME_DIR, else a private folder under /tmp).
#include <memory>
#include <string>

namespace platform {

class SessionLock {
 public:
  virtual ~SessionLock() = default;
};

// Takes the lock called `name`, given as the Windows object name (for
// example "Local\\Kesu-Agent-UI-Worker"); elsewhere the name becomes a file
// name with every character other than letters, digits, "-", "_" and "."
// replaced by "_". Null when another process holds the lock; throws
// std::runtime_error when the lock cannot be created at all.
std::unique_ptr<SessionLock> acquire_session_lock(const std::string& name);

}  // namespace platform
