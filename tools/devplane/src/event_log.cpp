#include "event_log.h"

#include "agents.h"

namespace devplane {

namespace {
using agent::Statement;
using jsonx::json;
}  // namespace

RecordedEvent record_event(Store& store, const std::string& agent_id, const std::string& kind,
                           const std::string& event_key, const json& body, int answer) {
  const std::int64_t now = store.now();
  return store.transaction([&](agent::Database& db) {
    RecordedEvent recorded;
    Statement(db, "INSERT INTO events (agent_id, kind, event_key, body, answer, received_at, last_seen_at) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?) "
                  "ON CONFLICT (agent_id, kind, event_key) DO UPDATE SET "
                  "times_seen = times_seen + 1, last_seen_at = excluded.last_seen_at, answer = excluded.answer")
        .bind(1, agent_id)
        .bind(2, kind)
        .bind(3, event_key)
        .bind(4, jsonx::dump(body))
        .bind(5, std::int64_t{answer})
        .bind(6, now)
        .bind(7, now)
        .run();
    Statement find(db, "SELECT sequence, times_seen FROM events WHERE agent_id = ? AND kind = ? AND event_key = ?");
    find.bind(1, agent_id).bind(2, kind).bind(3, event_key);
    find.step();
    recorded.sequence = find.integer(0);
    recorded.repeat = find.integer(1) > 1;
    return recorded;
  });
}

json list_events(Store& store, const std::string& agent_id, int limit) {
  return store.transaction([&](agent::Database& db) {
    json events = json::array();
    Statement rows(db, "SELECT sequence, agent_id, kind, event_key, body, answer, received_at, last_seen_at, "
                       "times_seen FROM events WHERE (? = '' OR agent_id = ?) ORDER BY sequence DESC LIMIT ?");
    rows.bind(1, agent_id).bind(2, agent_id).bind(3, std::int64_t{limit});
    while (rows.step()) {
      events.push_back(json{{"sequence", rows.integer(0)},
                            {"agent_id", rows.text(1).value_or("")},
                            {"kind", rows.text(2).value_or("")},
                            {"event_key", rows.text(3).value_or("")},
                            {"body", jsonx::parse(rows.text(4).value_or("")).value_or(json::object())},
                            {"answer", rows.integer(5)},
                            {"received_at", time_json(rows.integer(6))},
                            {"last_seen_at", time_json(rows.integer(7))},
                            {"times_seen", rows.integer(8)}});
    }
    return events;
  });
}

}  // namespace devplane
