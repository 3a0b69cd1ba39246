#pragma once
// The first-friend request monitor: reports every pending friend request
// under the Contacts tab to the control plane, by fingerprint only.
#include <string>
#include <vector>

#include "agent/database.h"
#include "agent/http_client.h"
#include "agent/monitors/rejected_events.h"

namespace agent {

// The fingerprints of the pending request rows, in list order, repeats
// included, through one facade scope. Opens the Contacts tab and always
// returns to the Chats tab once it was found. Throws std::runtime_error
// "Contacts tab was not found" or "Contacts list did not open", and
// WeChat's own errors.
std::vector<std::string> detect_first_friend_requests();

// One pass: detect, then post each distinct request under "v2:<fp>:<gen>";
// a request not active since the last pass (new, gone and back, or refused
// with 409) gets the next generation. There is no baseline. A detection
// failure skips the pass; a control-plane failure propagates and the map
// is not stored. An event the control plane refuses for good is logged once
// and its key is not posted again while the worker runs. Runs only when
// `enabled`.
void report_first_friend_requests(HttpClient& client, const std::string& base_url,
                                  const std::string& token, Database& db, bool enabled,
                                  RejectedEvents& rejected);

}  // namespace agent
