#pragma once
// Events the agents report: incoming messages, new-friend greetings and
// first-friend requests. An agent repeats an event under the same
// `event_key` for as long as it lasts; a repeat is counted on the event it
// repeats instead of making a new one.
#include <cstdint>
#include <string>

#include "common/json.h"
#include "store.h"

namespace devplane {

struct RecordedEvent {
  std::int64_t sequence = 0;
  bool repeat = false;
};

// Records one report. `answer` is the HTTP status the agent got (200, or
// 409 when the event was refused) and is kept with it.
RecordedEvent record_event(Store& store, const std::string& agent_id, const std::string& kind,
                           const std::string& event_key, const jsonx::json& body, int answer);

// The newest events first, at most `limit`, all agents or one.
jsonx::json list_events(Store& store, const std::string& agent_id, int limit);

}  // namespace devplane
