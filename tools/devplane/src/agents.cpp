#include "agents.h"

#include <stdexcept>

#include "agent/iso_time.h"
#include "common/text.h"
#include "secret_tokens.h"

namespace devplane {

namespace {

using jsonx::json;
using agent::Statement;

constexpr std::size_t kNameChars = 100;

const json* member_of(const json& object, const char* name) {
  auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

AgentSettings settings_from_text(const std::optional<std::string>& text) {
  const auto parsed = jsonx::parse(text.value_or(""));
  return AgentSettings::merged(AgentSettings{}, parsed && parsed->is_object() ? *parsed : json::object());
}

}  // namespace

json time_json(std::int64_t epoch_micros) {
  return epoch_micros == 0 ? json(nullptr) : json(agent::format_utc_iso8601(epoch_micros));
}

json AgentSettings::to_json() const {
  return json{{"auto_reply_enabled", auto_reply_enabled},
              {"auto_reply_contacts", auto_reply_contacts},
              {"welcome_automation", welcome_automation}};
}

AgentSettings AgentSettings::merged(const AgentSettings& base, const json& changes) {
  if (!changes.is_object()) throw std::invalid_argument("settings must be a JSON object");
  AgentSettings out = base;
  if (const json* v = member_of(changes, "auto_reply_enabled")) {
    if (!v->is_boolean()) throw std::invalid_argument("auto_reply_enabled must be true or false");
    out.auto_reply_enabled = v->get<bool>();
  }
  if (const json* v = member_of(changes, "welcome_automation")) {
    if (!v->is_boolean()) throw std::invalid_argument("welcome_automation must be true or false");
    out.welcome_automation = v->get<bool>();
  }
  if (const json* v = member_of(changes, "auto_reply_contacts")) {
    if (!v->is_array()) throw std::invalid_argument("auto_reply_contacts must be a list of names");
    out.auto_reply_contacts.clear();
    for (const json& name : *v) {
      if (!name.is_string()) throw std::invalid_argument("auto_reply_contacts must be a list of names");
      const std::string trimmed = text::trim(name.get<std::string>());
      if (trimmed.empty()) continue;
      bool seen = false;
      for (const auto& kept : out.auto_reply_contacts) seen = seen || kept == trimmed;
      if (!seen) out.auto_reply_contacts.push_back(trimmed);
    }
  }
  return out;
}

NewRegistrationCode create_registration_code(Store& store, std::int64_t valid_seconds,
                                             const AgentSettings& settings) {
  if (valid_seconds <= 0) throw std::invalid_argument("a registration code must be valid for some time");
  NewRegistrationCode created{"REG-" + random_hex(16), store.now() + valid_seconds * kMicrosPerSecond};
  store.transaction([&](agent::Database& db) {
    Statement(db, "INSERT INTO registration_codes (code_digest, created_at, expires_at, settings) "
                  "VALUES (?, ?, ?, ?)")
        .bind(1, digest_hex(created.code))
        .bind(2, store.now())
        .bind(3, created.expires_at)
        .bind(4, jsonx::dump(settings.to_json()))
        .run();
  });
  return created;
}

std::optional<Enrolment> enrol_agent(Store& store, const std::string& code, const std::string& agent_name,
                                     const std::string& version) {
  const std::int64_t now = store.now();
  return store.transaction([&](agent::Database& db) -> std::optional<Enrolment> {
    std::optional<std::string> settings;
    {
      Statement find(db, "SELECT settings FROM registration_codes "
                         "WHERE code_digest = ? AND used_at = 0 AND expires_at > ?");
      find.bind(1, digest_hex(code)).bind(2, now);
      if (!find.step()) return std::nullopt;
      settings = find.text(0);
    }
    // The access token names its agent, so that checking it is one lookup
    // by id and one constant-time comparison.
    Enrolment enrolment;
    enrolment.agent_id = "agent-" + random_hex(6);
    enrolment.access_token = enrolment.agent_id + "." + random_hex(32);
    Statement(db, "UPDATE registration_codes SET used_at = ?, agent_id = ? WHERE code_digest = ?")
        .bind(1, now)
        .bind(2, enrolment.agent_id)
        .bind(3, digest_hex(code))
        .run();
    Statement(db, "INSERT INTO agents (agent_id, token_digest, name, version, registered_at, settings) "
                  "VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, enrolment.agent_id)
        .bind(2, digest_hex(enrolment.access_token))
        .bind(3, text::cut(text::trim(agent_name), kNameChars))
        .bind(4, text::cut(version, kNameChars))
        .bind(5, now)
        .bind(6, jsonx::dump(settings_from_text(settings).to_json()))
        .run();
    return enrolment;
  });
}

std::optional<std::string> authenticate_agent(Store& store, const std::string& token) {
  const auto dot = token.find('.');
  if (dot == std::string::npos) return std::nullopt;
  const std::string agent_id = token.substr(0, dot);
  const auto stored = store.transaction([&](agent::Database& db) -> std::optional<std::string> {
    Statement find(db, "SELECT token_digest FROM agents WHERE agent_id = ?");
    find.bind(1, agent_id);
    if (!find.step()) return std::nullopt;
    return find.text(0);
  });
  if (!stored || !secrets_equal(*stored, digest_hex(token))) return std::nullopt;
  return agent_id;
}

void record_heartbeat(Store& store, const std::string& agent_id, const std::string& version,
                      const std::string& worker_status, const std::string& error_code) {
  store.transaction([&](agent::Database& db) {
    Statement(db, "UPDATE agents SET last_heartbeat_at = ?, version = ?, worker_status = ?, error_code = ? "
                  "WHERE agent_id = ?")
        .bind(1, store.now())
        .bind(2, text::cut(version, kNameChars))
        .bind(3, text::cut(worker_status, kNameChars))
        .bind(4, text::cut(error_code, kNameChars))
        .bind(5, agent_id)
        .run();
  });
}

std::optional<AgentSettings> agent_settings(Store& store, const std::string& agent_id) {
  return store.transaction([&](agent::Database& db) -> std::optional<AgentSettings> {
    Statement find(db, "SELECT settings FROM agents WHERE agent_id = ?");
    find.bind(1, agent_id);
    if (!find.step()) return std::nullopt;
    return settings_from_text(find.text(0));
  });
}

bool replace_agent_settings(Store& store, const std::string& agent_id, const AgentSettings& settings) {
  return store.transaction([&](agent::Database& db) {
    Statement(db, "UPDATE agents SET settings = ? WHERE agent_id = ?")
        .bind(1, jsonx::dump(settings.to_json()))
        .bind(2, agent_id)
        .run();
    return db.changes() == 1;
  });
}

json list_agents(Store& store) {
  return store.transaction([&](agent::Database& db) {
    json agents = json::array();
    Statement rows(db, "SELECT agent_id, name, version, registered_at, last_heartbeat_at, worker_status, "
                       "error_code, settings FROM agents ORDER BY rowid");
    while (rows.step()) {
      const std::string error_code = rows.text(6).value_or("");
      const std::string status = rows.text(5).value_or("");
      agents.push_back(json{{"agent_id", rows.text(0).value_or("")},
                            {"name", rows.text(1).value_or("")},
                            {"version", rows.text(2).value_or("")},
                            {"registered_at", time_json(rows.integer(3))},
                            {"last_heartbeat_at", time_json(rows.integer(4))},
                            {"worker_status", status.empty() ? json(nullptr) : json(status)},
                            {"error_code", error_code.empty() ? json(nullptr) : json(error_code)},
                            {"settings", settings_from_text(rows.text(7)).to_json()}});
    }
    return agents;
  });
}

}  // namespace devplane
