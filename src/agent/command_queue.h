#pragma once
// The durable command queue in agent.db: claimed -> queued -> running ->
// succeeded/failed -> reported. Each operation commits when it returns.
#include <optional>
#include <string>
#include <vector>

#include "agent/database.h"

namespace agent {

struct ClaimedCommand {
  std::string command_id;
  std::string command_type;
  std::string payload;     // JSON text
  std::string expires_at;  // as the control plane sent it
};

struct FinishedCommand {
  std::string command_id;
  std::string status;                 // "succeeded" or "failed"
  std::optional<std::string> result;  // JSON text
};

// Stores a claimed command as queued. A command id already stored, in any
// status, is left as it is; returns whether a row was added.
bool store_claimed_command(Database& db, const ClaimedCommand& command);

// Stores a claimed command that cannot run as failed with `result_json`
// at once, to be reported like any result; an id already stored is left as
// it is. Returns whether a row was added.
bool store_failed_command(Database& db, const ClaimedCommand& command, const std::string& result_json);

// True when a command with this id is stored, in any status.
bool is_command_stored(Database& db, const std::string& command_id);

// Marks the oldest queued command running (committed before it is returned)
// and returns it; absent when nothing is queued.
std::optional<ClaimedCommand> take_next_command(Database& db);

// Records the outcome ("succeeded" or "failed") and result JSON.
void finish_command(Database& db, const std::string& command_id, const std::string& status,
                    const std::string& result_json);

// Finished commands whose result the control plane has not accepted yet,
// oldest completion first.
std::vector<FinishedCommand> list_unreported_results(Database& db);

// `reported`: 0 while the result waits, 1 once the control plane has it,
// 2 when it was set aside (refused, never posted again).
void mark_reported(Database& db, const std::string& command_id);
void mark_set_aside(Database& db, const std::string& command_id);

}  // namespace agent
