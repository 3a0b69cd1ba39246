#pragma once
// The command cycle: take the oldest queued command, check its expiry, run
// it, record its outcome. Whatever a command does wrong becomes its failed
// result; the worker goes on.
#include <functional>
#include <string>

#include "agent/command_queue.h"
#include "agent/database.h"
#include "common/json.h"

namespace agent {

inline constexpr std::size_t RESULT_MESSAGE_CHARS = 500;
inline constexpr std::size_t ERROR_CODE_CHARS = 80;

using CommandExecutor =
    std::function<jsonx::json(const std::string& command_type, const jsonx::json& payload)>;

// Runs the next queued command through execute_command; returns false when
// none was queued.
bool execute_next_command(Database& db);
// Same with another executor (tests, benchmarks).
bool execute_next_command(Database& db, const CommandExecutor& execute);

// Records a claimed command that cannot run (the control plane left out a
// member it needs) as failed with `error_type` and `message`, so it is
// reported and the heartbeat turns degraded like after any failure. An id
// already stored is left as it is.
void fail_unrunnable_command(Database& db, const ClaimedCommand& command, const std::string& error_type,
                             const std::string& message);

// The result object of a failed command.
jsonx::json failure_result(const std::string& error_type, const std::string& message);

}  // namespace agent
