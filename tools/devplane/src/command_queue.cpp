#include "command_queue.h"

#include <stdexcept>

#include "agent/iso_time.h"
#include "agents.h"
#include "secret_tokens.h"

namespace devplane {

namespace {

using agent::Statement;
using jsonx::json;

constexpr std::size_t kTypeChars = 64;

bool is_command_type(const std::string& type) {
  if (type.empty() || type.size() > kTypeChars) return false;
  for (char c : type) {
    if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
  }
  return true;
}

// Queued commands past their expiry are closed as expired, so a claim never
// hands one out and the operator sees why it never ran.
void expire_overdue(agent::Database& db, std::int64_t now, const std::string& agent_id) {
  Statement(db, "UPDATE commands SET status = 'expired', completed_at = ? "
                "WHERE agent_id = ? AND status = 'queued' AND expires_at <= ?")
      .bind(1, now)
      .bind(2, agent_id)
      .bind(3, now)
      .run();
}

constexpr const char* kCommandColumns =
    "command_id, agent_id, command_type, payload, status, created_at, expires_at, claimed_at, "
    "completed_at, result";

json command_row(const Statement& row) {
  const auto payload = jsonx::parse(row.text(3).value_or(""));
  const auto result = jsonx::parse(row.text(9).value_or(""));
  return json{{"command_id", row.text(0).value_or("")},
              {"agent_id", row.text(1).value_or("")},
              {"command_type", row.text(2).value_or("")},
              {"payload", payload.value_or(json::object())},
              {"status", row.text(4).value_or("")},
              {"created_at", time_json(row.integer(5))},
              {"expires_at", time_json(row.integer(6))},
              {"claimed_at", time_json(row.integer(7))},
              {"completed_at", time_json(row.integer(8))},
              {"result", result.value_or(json(nullptr))}};
}

}  // namespace

std::optional<json> queue_command(Store& store, const std::string& agent_id, const std::string& command_type,
                                  const json& payload, std::int64_t valid_seconds) {
  if (!is_command_type(command_type)) {
    throw std::invalid_argument("command_type must be lowercase letters and underscores");
  }
  if (!payload.is_object()) throw std::invalid_argument("payload must be a JSON object");
  if (valid_seconds <= 0) throw std::invalid_argument("expires_in_seconds must be positive");
  const std::int64_t now = store.now();
  const std::string command_id = "cmd-" + random_hex(8);
  const bool queued = store.transaction([&](agent::Database& db) {
    Statement known(db, "SELECT 1 FROM agents WHERE agent_id = ?");
    known.bind(1, agent_id);
    if (!known.step()) return false;
    Statement(db, "INSERT INTO commands (command_id, agent_id, command_type, payload, status, created_at, "
                  "expires_at) VALUES (?, ?, ?, ?, 'queued', ?, ?)")
        .bind(1, command_id)
        .bind(2, agent_id)
        .bind(3, command_type)
        .bind(4, jsonx::dump(payload))
        .bind(5, now)
        .bind(6, now + valid_seconds * kMicrosPerSecond)
        .run();
    return true;
  });
  if (!queued) return std::nullopt;
  return find_command(store, command_id);
}

std::optional<json> claim_next_command(Store& store, const std::string& agent_id) {
  const std::int64_t now = store.now();
  return store.transaction([&](agent::Database& db) -> std::optional<json> {
    expire_overdue(db, now, agent_id);
    json command;
    std::int64_t sequence = 0;
    {
      Statement next(db, "SELECT sequence, command_id, command_type, payload, expires_at FROM commands "
                         "WHERE agent_id = ? AND status = 'queued' ORDER BY sequence LIMIT 1");
      next.bind(1, agent_id);
      if (!next.step()) return std::nullopt;
      sequence = next.integer(0);
      command = json{{"command_id", next.text(1).value_or("")},
                     {"command_type", next.text(2).value_or("")},
                     {"payload", jsonx::parse(next.text(3).value_or("")).value_or(json::object())},
                     {"expires_at", agent::format_utc_iso8601(next.integer(4))}};
    }
    Statement(db, "UPDATE commands SET status = 'claimed', claimed_at = ? WHERE sequence = ? AND status = 'queued'")
        .bind(1, now)
        .bind(2, sequence)
        .run();
    if (db.changes() != 1) return std::nullopt;
    return command;
  });
}

CloseOutcome close_command(Store& store, const std::string& agent_id, const std::string& command_id,
                           const std::string& status, const json& result) {
  if (status != "succeeded" && status != "failed") {
    throw std::invalid_argument("status must be succeeded or failed");
  }
  const std::int64_t now = store.now();
  return store.transaction([&](agent::Database& db) {
    std::string current;
    {
      Statement find(db, "SELECT status FROM commands WHERE command_id = ? AND agent_id = ?");
      find.bind(1, command_id).bind(2, agent_id);
      if (!find.step()) return CloseOutcome::unknown;
      current = find.text(0).value_or("");
    }
    if (current == "succeeded" || current == "failed") return CloseOutcome::already_closed;
    if (current != "claimed") return CloseOutcome::not_claimed;
    Statement(db, "UPDATE commands SET status = ?, completed_at = ?, result = ? WHERE command_id = ?")
        .bind(1, status)
        .bind(2, now)
        .bind(3, jsonx::dump(result))
        .bind(4, command_id)
        .run();
    return CloseOutcome::closed;
  });
}

json list_commands(Store& store, const std::string& agent_id, int limit) {
  const std::int64_t now = store.now();
  return store.transaction([&](agent::Database& db) {
    json commands = json::array();
    const std::string sql = std::string("SELECT ") + kCommandColumns +
                            " FROM commands WHERE (? = '' OR agent_id = ?) ORDER BY sequence DESC LIMIT ?";
    Statement rows(db, sql.c_str());
    rows.bind(1, agent_id).bind(2, agent_id).bind(3, std::int64_t{limit});
    while (rows.step()) {
      json command = command_row(rows);
      // A waiting command past its expiry is shown as expired even before
      // a claim has closed it.
      if (command["status"] == "queued" && rows.integer(6) <= now) command["status"] = "expired";
      commands.push_back(std::move(command));
    }
    return commands;
  });
}

std::optional<json> find_command(Store& store, const std::string& command_id) {
  return store.transaction([&](agent::Database& db) -> std::optional<json> {
    const std::string sql = std::string("SELECT ") + kCommandColumns + " FROM commands WHERE command_id = ?";
    Statement row(db, sql.c_str());
    row.bind(1, command_id);
    if (!row.step()) return std::nullopt;
    return command_row(row);
  });
}

}  // namespace devplane
