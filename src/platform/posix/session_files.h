#pragma once
// Files that stand for one user's logon session: kept in the user's runtime
// directory ($XDG_RUNTIME_DIR, else a private folder under /tmp).
#include <string>

namespace platform::posix {

// The path of the session file for `name` (a Windows object name such as
// "Local\\Kesu-Agent-UI-Worker"): every character other than letters,
// digits, "-", "_" and "." becomes "_", then `extension` follows. Throws
// std::runtime_error when no private folder can be had.
std::string session_file(const std::string& name, const std::string& extension);

}  // namespace platform::posix
