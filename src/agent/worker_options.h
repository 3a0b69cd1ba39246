#pragma once
// The worker's command line.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace agent {

inline constexpr int DEFAULT_POLL_SECONDS = 10;

struct WorkerOptions {
  std::string server;                            // required
  std::string name;                              // agent name sent at enrolment
  std::optional<std::string> registration_code;  // needed only before enrolment
  int poll_seconds = DEFAULT_POLL_SECONDS;
  bool once = false;
  bool new_friend_monitor = true;  // accepted for the controller; the scans always run
};

// A command line the worker cannot run with: it exits with status 2, which
// also tells the supervisor to stop restarting it.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// --help was given; the help text has been printed.
struct HelpShown {};

// Parses the arguments (without the program name), filling defaults from
// KESU_SERVER_URL, COMPUTERNAME and KESU_REGISTRATION_CODE. Throws
// UsageError or HelpShown.
WorkerOptions parse_worker_options(const std::vector<std::string>& args);

// The usage text printed with usage errors.
std::string worker_usage();

// Prints the usage text and "error: <message>" to standard error.
void print_usage_error(const std::string& message);

}  // namespace agent
