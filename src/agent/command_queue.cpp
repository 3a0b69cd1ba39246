#include "agent/command_queue.h"

namespace agent {

namespace {

// Inserts a command unless its id is stored already; with a result it is
// stored finished.
bool insert_command(Database& db, const ClaimedCommand& command, const char* status,
                    const std::string* result_json) {
  Statement insert(db,
                   "INSERT OR IGNORE INTO commands "
                   "(command_id, command_type, payload, expires_at, status, result, completed_at) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, CASE WHEN ?6 IS NULL THEN NULL ELSE CURRENT_TIMESTAMP END)");
  insert.bind(1, command.command_id)
      .bind(2, command.command_type)
      .bind(3, command.payload)
      .bind(4, command.expires_at)
      .bind(5, status);
  if (result_json) insert.bind(6, *result_json);  // left unbound it is NULL
  insert.run();
  return db.changes() > 0;
}

}  // namespace

bool store_claimed_command(Database& db, const ClaimedCommand& command) {
  return insert_command(db, command, "queued", nullptr);
}

bool store_failed_command(Database& db, const ClaimedCommand& command, const std::string& result_json) {
  return insert_command(db, command, "failed", &result_json);
}

bool is_command_stored(Database& db, const std::string& command_id) {
  Statement query(db, "SELECT 1 FROM commands WHERE command_id = ?1");
  query.bind(1, command_id);
  return query.step();
}

std::optional<ClaimedCommand> take_next_command(Database& db) {
  // received_at has whole seconds; the row id keeps arrival order within one.
  ClaimedCommand command;
  {
    Statement query(db,
                    "SELECT command_id, command_type, payload, expires_at FROM commands "
                    "WHERE status = 'queued' ORDER BY received_at, rowid LIMIT 1");
    if (!query.step()) return std::nullopt;
    command = {query.text(0).value_or(""), query.text(1).value_or(""),
               query.text(2).value_or(""), query.text(3).value_or("")};
  }
  Statement(db, "UPDATE commands SET status = 'running' WHERE command_id = ?1")
      .bind(1, command.command_id)
      .run();
  return command;
}

void finish_command(Database& db, const std::string& command_id, const std::string& status,
                    const std::string& result_json) {
  Statement(db,
            "UPDATE commands SET status = ?2, result = ?3, completed_at = CURRENT_TIMESTAMP "
            "WHERE command_id = ?1")
      .bind(1, command_id)
      .bind(2, status)
      .bind(3, result_json)
      .run();
}

std::vector<FinishedCommand> list_unreported_results(Database& db) {
  Statement query(db,
                  "SELECT command_id, status, result FROM commands "
                  "WHERE reported = 0 AND status IN ('succeeded', 'failed') "
                  "ORDER BY completed_at, rowid");
  std::vector<FinishedCommand> rows;
  while (query.step()) {
    rows.push_back({query.text(0).value_or(""), query.text(1).value_or(""), query.text(2)});
  }
  return rows;
}

void mark_reported(Database& db, const std::string& command_id) {
  Statement(db, "UPDATE commands SET reported = 1 WHERE command_id = ?1").bind(1, command_id).run();
}

void mark_set_aside(Database& db, const std::string& command_id) {
  Statement(db, "UPDATE commands SET reported = 2 WHERE command_id = ?1").bind(1, command_id).run();
}

}  // namespace agent
