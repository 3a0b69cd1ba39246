#include <optional>

#include "agent/access_token.h"
#include "agent/activity_file.h"
#include "agent/console.h"
#include "agent/control_plane.h"
#include "agent/state_dir.h"
#include "agent/state_store.h"
#include "agent/worker.h"
#include "agent/worker_loop.h"
#include "agent/worker_options.h"
#include "platform/secrets.h"

namespace agent {

std::unique_ptr<platform::SessionLock> acquire_agent_mutex() {
  return platform::acquire_session_lock(AGENT_MUTEX_NAME);
}

namespace {

// The stored token, enrolling first when there is none (or none that can
// still be decrypted). Absent after printing why the worker cannot run with
// its configuration: it then ends with status 2, which also stops the
// supervisor, since restarting cannot help.
std::optional<std::string> stored_or_new_token(HttpClient& client, const std::string& base_url,
                                               const WorkerOptions& options, Database& db) {
  StoredAccessToken stored = read_access_token(db);
  if (stored.token) return stored.token;
  const bool have_code = options.registration_code && !options.registration_code->empty();
  if (!stored.unreadable_reason.empty()) {
    if (!have_code) {
      print_error_line("The stored access token can no longer be decrypted (" + stored.unreadable_reason +
                       "), so the agent must enrol again: enter the registration code in the controller "
                       "window, or start the agent with --registration-code.");
      return std::nullopt;
    }
    print_line("The stored access token can no longer be decrypted (" + stored.unreadable_reason +
               "); enrolling again.");
  } else if (!have_code) {
    print_usage_error("first run requires --registration-code");
    return std::nullopt;
  }
  if (const auto problem = token_protection_problem()) {
    print_error_line("Cannot store the access token protected (" + *problem +
                     "). Repair or remove the secret key file, then start the agent again with its "
                     "registration code.");
    return std::nullopt;
  }
  register_agent(client, base_url, options.name, *options.registration_code, db);
  auto token = load_access_token(db);
  if (!token) throw ProtocolError("enrolment stored no access token");
  return token;
}

// A key file others can read is the operator's to close: the stored token
// is still good, so nothing is enrolled again and restarting cannot help.
std::optional<std::string> enrolled_token(HttpClient& client, const std::string& base_url,
                                          const WorkerOptions& options, Database& db) {
  try {
    return stored_or_new_token(client, base_url, options, db);
  } catch (const platform::SecretKeyExposed& e) {
    print_error_line(std::string("Cannot use the secret key: ") + e.what() + ", then start the agent again.");
    return std::nullopt;
  }
}

}  // namespace

int main(const std::vector<std::string>& args) {
  WorkerOptions options;
  try {
    options = parse_worker_options(args);
  } catch (const HelpShown&) {
    return 0;
  } catch (const UsageError& e) {
    print_usage_error(e.what());
    return 2;
  }

  // Taken before agent.db is opened: a second worker never touches it.
  const auto mutex = acquire_agent_mutex();
  if (!mutex) {
    print_error_line("Another Kesu Agent is already running in this Windows session; exiting.");
    return 1;
  }

  const std::string base_url = base_url_from(options.server);
  const auto state_dir = resolve_state_dir();
  Database db = open_db(state_dir);
  touch_watchdog(state_dir, "started");
  HttpClient client;

  std::optional<std::string> token = enrolled_token(client, base_url, options, db);
  if (!token) return 2;

  WorkerLoop loop(db, client, WorkerLoopConfig{state_dir, base_url, *token, options.poll_seconds});
  if (options.once) {
    loop.run_pass();
    return 0;
  }
  loop.run_forever();
}

}  // namespace agent
