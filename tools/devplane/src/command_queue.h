#pragma once
// The command queue of the development control plane. A command is queued
// by the operator for one agent, handed out once by that agent's claim
// (oldest first), and closed by the result the agent posts. A command whose
// expiry passes while it waits is never handed out; it shows as expired.
#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "store.h"

namespace devplane {

// Queues a command; absent when there is no such agent. The type must be a
// word of lowercase letters and underscores and the payload a JSON object
// (std::invalid_argument otherwise); the agent judges the rest.
std::optional<jsonx::json> queue_command(Store& store, const std::string& agent_id, const std::string& command_type,
                                         const jsonx::json& payload, std::int64_t valid_seconds);

// The agent's oldest queued command that has not expired, now claimed, in
// the form the agent reads (`command_id`, `command_type`, `payload`,
// `expires_at`); absent when there is none.
std::optional<jsonx::json> claim_next_command(Store& store, const std::string& agent_id);

enum class CloseOutcome {
  closed,          // the result is stored
  already_closed,  // a repeat of a result already stored: kept as it was
  not_claimed,     // the command was never handed out (or it expired)
  unknown,         // no such command for this agent
};

// Stores the result of a claimed command; `status` is "succeeded" or
// "failed" (std::invalid_argument otherwise).
CloseOutcome close_command(Store& store, const std::string& agent_id, const std::string& command_id,
                           const std::string& status, const jsonx::json& result);

// The newest commands first, at most `limit`, all agents or one.
jsonx::json list_commands(Store& store, const std::string& agent_id, int limit);
std::optional<jsonx::json> find_command(Store& store, const std::string& command_id);

}  // namespace devplane
