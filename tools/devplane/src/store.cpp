/*
 * Opens the control plane's database, prepares its tables and supplies the default clock. The
 * constructor runs the schema on each opening, so a new file and an existing one take the same
 * path; the transactions run on the connection it leaves behind.
 */
#include "store.h"

#include <chrono>

namespace devplane {

namespace {

// Times are epoch microseconds; 0 stands for "not yet". Text columns that
// have no value hold "".
constexpr const char* kSchema = R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE IF NOT EXISTS registration_codes (
  code_digest TEXT PRIMARY KEY,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  settings TEXT NOT NULL,
  used_at INTEGER NOT NULL DEFAULT 0,
  agent_id TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS agents (
  agent_id TEXT PRIMARY KEY,
  token_digest TEXT NOT NULL,
  name TEXT NOT NULL,
  version TEXT NOT NULL,
  registered_at INTEGER NOT NULL,
  last_heartbeat_at INTEGER NOT NULL DEFAULT 0,
  worker_status TEXT NOT NULL DEFAULT '',
  error_code TEXT NOT NULL DEFAULT '',
  settings TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS commands (
  sequence INTEGER PRIMARY KEY AUTOINCREMENT,
  command_id TEXT NOT NULL UNIQUE,
  agent_id TEXT NOT NULL,
  command_type TEXT NOT NULL,
  payload TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('queued', 'claimed', 'succeeded', 'failed', 'expired')),
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  claimed_at INTEGER NOT NULL DEFAULT 0,
  completed_at INTEGER NOT NULL DEFAULT 0,
  result TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS commands_by_agent ON commands (agent_id, status, sequence);
CREATE TABLE IF NOT EXISTS events (
  sequence INTEGER PRIMARY KEY AUTOINCREMENT,
  agent_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  event_key TEXT NOT NULL,
  body TEXT NOT NULL,
  answer INTEGER NOT NULL,
  received_at INTEGER NOT NULL,
  last_seen_at INTEGER NOT NULL,
  times_seen INTEGER NOT NULL DEFAULT 1,
  UNIQUE (agent_id, kind, event_key)
);
)sql";

}  // namespace

// This is wall-clock time and can jump when the system's clock is set, so two readings need not be
// in order.
std::int64_t system_clock_micros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

Store::Store(const std::filesystem::path& file, Clock clock)
    : db_(agent::Database::open(file)), clock_(std::move(clock)) {
  // `serve` and `create-code` share the file: each waits for the other's
  // write instead of failing at once as "database is locked".
  db_.exec("PRAGMA busy_timeout = 10000");
  // IF NOT EXISTS leaves existing tables as they are: a column added to the schema text alone does
  // not reach a file created earlier. The timeout is set first because it belongs to the
  // connection and should already cover these statements, which may need the file's lock.
  db_.exec(kSchema);
}

}  // namespace devplane
