#pragma once
// The new-friend greeting monitor: reports chat rows on which WeChat's
// greeting marker newly shows up (somebody who is not yet a friend greeted
// the account). It never clicks and never sends.
#include <string>
#include <string_view>
#include <vector>

#include "agent/database.h"
#include "agent/http_client.h"
#include "agent/monitors/new_friend_markers.h"
#include "agent/monitors/rejected_events.h"

namespace agent {

// Display name of a greeting row whose name is empty.
inline constexpr std::string_view EMPTY_NICKNAME = "（空昵称）";

// The chat list's rows with their greeting state, through one facade
// scope; none when the list does not appear within a second.
std::vector<GreetingEntry> detect_session_greeting_markers();

// One pass: scan, record a baseline the first time, post each candidate to
// the control plane and store the map once every post was answered. A 409
// leaves the row inactive, so a marker still showing is reported again
// under the next generation. A refusal for good is logged, kept in
// `rejected` and that event is not posted again. WeChat being unavailable
// skips the pass; a control-plane failure propagates and nothing is stored.
void report_new_friend_greetings(HttpClient& client, const std::string& base_url,
                                 const std::string& token, Database& db, bool enabled,
                                 RejectedEvents& rejected);

}  // namespace agent
