#pragma once
// Agents of the development control plane: enrolment with a one-time
// registration code, bearer tokens kept only as digests, heartbeats and the
// per-agent settings (automatic reply, welcome automation).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "store.h"

namespace devplane {

struct AgentSettings {
  bool auto_reply_enabled = false;
  std::vector<std::string> auto_reply_contacts;
  // Off: new-friend and first-friend-request events are answered with 409.
  bool welcome_automation = true;

  jsonx::json to_json() const;
  // Members that are absent keep the values of `base`; a member of the wrong
  // type throws std::invalid_argument.
  static AgentSettings merged(const AgentSettings& base, const jsonx::json& changes);
};

struct NewRegistrationCode {
  std::string code;
  std::int64_t expires_at = 0;
};

// A code that enrols one agent, which starts with `settings`.
NewRegistrationCode create_registration_code(Store& store, std::int64_t valid_seconds,
                                             const AgentSettings& settings);

struct Enrolment {
  std::string agent_id;
  std::string access_token;
};

// Uses up the code; absent when the code is unknown, used or expired.
std::optional<Enrolment> enrol_agent(Store& store, const std::string& code, const std::string& agent_name,
                                     const std::string& version);

// The agent a bearer token belongs to; absent for any other token.
std::optional<std::string> authenticate_agent(Store& store, const std::string& token);

void record_heartbeat(Store& store, const std::string& agent_id, const std::string& version,
                      const std::string& worker_status, const std::string& error_code);

// Absent when there is no such agent.
std::optional<AgentSettings> agent_settings(Store& store, const std::string& agent_id);
bool replace_agent_settings(Store& store, const std::string& agent_id, const AgentSettings& settings);

// Every agent, in the order they enrolled, for the operator.
jsonx::json list_agents(Store& store);

// Epoch microseconds as ISO 8601 UTC text; null for 0 ("not yet").
jsonx::json time_json(std::int64_t epoch_micros);

}  // namespace devplane
