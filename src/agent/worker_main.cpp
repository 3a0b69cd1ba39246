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

namespace agent {

std::unique_ptr<platform::SessionLock> acquire_agent_mutex() {
  return platform::acquire_session_lock(AGENT_MUTEX_NAME);
}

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

  std::optional<std::string> token = load_access_token(db);
  if (!token) {
    if (!options.registration_code || options.registration_code->empty()) {
      print_usage_error("first run requires --registration-code");
      return 2;
    }
    register_agent(client, base_url, options.name, *options.registration_code, db);
    token = load_access_token(db);
    if (!token) throw ProtocolError("enrolment stored no access token");
  }

  WorkerLoop loop(db, client, WorkerLoopConfig{state_dir, base_url, *token, options.poll_seconds});
  if (options.once) {
    loop.run_pass();
    return 0;
  }
  loop.run_forever();
}

}  // namespace agent
