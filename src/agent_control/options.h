#pragma once
// The executable's command line: the mode flags and the settings every
// mode passes on.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent_control/constants.h"

namespace agent_control {

struct Options {
  bool worker = false;
  bool supervisor = false;
  // Without the window, as its buttons do: start the agent with the saved
  // settings (the logon entry), or stop it (the uninstaller).
  bool start = false;
  bool stop = false;
  std::optional<std::string> state_dir;  // absent: default_state_dir()
  std::string server;                    // --server, else $KESU_SERVER_URL, else empty
  bool server_given = false;             // --server was on the command line
  std::string name;                      // --name, else $COMPUTERNAME, else "windows-agent"
  std::string registration_code;         // --registration-code, else $KESU_REGISTRATION_CODE, else empty
  int poll_seconds = DEFAULT_POLL_SECONDS;
  int watchdog_seconds = DEFAULT_WATCHDOG_SECONDS;
  bool new_friend_monitor = true;  // always on; the flag is accepted for the worker's sake
  bool once = false;               // worker mode: one pass, then exit (not with --supervisor)
};

// Two mode flags, a value that is not an integer where one is expected, an
// unrecognised option or a missing value.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// --help was asked for.
struct HelpRequested {};

// Parses the arguments after the program name. Options take their value as
// the next argument or after "=". Throws UsageError or HelpRequested.
Options parse_args(const std::vector<std::string>& args);

// The one-line synopsis printed with usage errors.
std::string usage_line();
// The option list (--help).
std::string usage_text();

}  // namespace agent_control
