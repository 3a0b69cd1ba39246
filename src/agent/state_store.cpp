#include "agent/state_store.h"

#include <fstream>

#include "common/json.h"
#include "common/private_files.h"

namespace agent {

namespace {

constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS state (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS commands (
  command_id TEXT PRIMARY KEY,
  command_type TEXT NOT NULL,
  payload TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('queued', 'running', 'succeeded', 'failed')),
  result TEXT,
  reported INTEGER NOT NULL DEFAULT 0,
  received_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  completed_at TEXT
);
)sql";

constexpr const char* RESTARTED_ERROR = "AgentRestarted";

// A command that was running when the worker stopped cannot be resumed
// safely (it may have half-driven WeChat), so it is failed and reported,
// and the heartbeat says so like after any failed command.
void fail_interrupted_commands(Database& db) {
  const std::string result = jsonx::dump(jsonx::json{
      {"error_type", RESTARTED_ERROR}, {"message", "worker stopped before completion"}});
  Statement(db,
            "UPDATE commands SET status = 'failed', result = ?1, completed_at = CURRENT_TIMESTAMP "
            "WHERE status = 'running'")
      .bind(1, result)
      .run();
  if (db.changes() > 0) set_state(db, LAST_ERROR_CODE_KEY, RESTARTED_ERROR);
}

// Every write must be on disk when it returns: a command marked running
// that a power cut rolled back to queued would run twice. The write-ahead
// log keeps that with one flush of the log per commit, where the rollback
// journal flushes the journal, the database and the folder; and a reader in
// another process no longer makes a commit fail as busy. FULL flushes the
// log at every commit (the log's default, NORMAL, flushes only at
// checkpoints and may lose the last commits). A file system that cannot
// hold the log keeps the rollback journal, which is just as safe.
void use_write_ahead_log(Database& db) {
  db.exec("PRAGMA journal_mode = WAL");
  db.exec("PRAGMA synchronous = FULL");
}

// agent.db holds contact names, message texts and commands. SQLite gives
// its journal files the permissions of the database file, so that file is
// made owner-only before SQLite opens it (an empty file is an empty
// database); files an earlier version left readable are closed too.
void make_database_private(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) std::ofstream(file, std::ios::app | std::ios::binary);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    fileio::make_private_file(std::filesystem::path(file) += suffix);
  }
}

}  // namespace

Database open_db(const std::filesystem::path& state_dir) {
  fileio::create_private_directory(state_dir);
  make_database_private(state_dir / DB_FILE_NAME);
  Database db = Database::open(state_dir / DB_FILE_NAME);
  use_write_ahead_log(db);
  db.exec("BEGIN IMMEDIATE");
  try {
    db.exec(SCHEMA);
    fail_interrupted_commands(db);
    db.exec("COMMIT");
  } catch (...) {
    try {
      db.exec("ROLLBACK");
    } catch (...) {
    }
    throw;
  }
  return db;
}

std::optional<std::string> get_state(Database& db, std::string_view key) {
  Statement query(db, "SELECT value FROM state WHERE key = ?1");
  query.bind(1, key);
  if (!query.step()) return std::nullopt;
  return query.text(0).value_or(std::string());
}

void set_state(Database& db, std::string_view key, std::string_view value) {
  Statement(db,
            "INSERT INTO state (key, value) VALUES (?1, ?2) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
      .bind(1, key)
      .bind(2, value)
      .run();
}

bool has_active_command(Database& db) {
  Statement query(db,
                  "SELECT EXISTS (SELECT 1 FROM commands WHERE status IN ('queued', 'running'))");
  return query.step() && query.integer(0) != 0;
}

}  // namespace agent
