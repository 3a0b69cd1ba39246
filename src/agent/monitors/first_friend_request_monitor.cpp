#include "agent/monitors/first_friend_request_monitor.h"

#include <set>

#include "agent/commands/friend_requests.h"
#include "agent/commands/wechat_tabs.h"
#include "agent/console.h"
#include "agent/control_plane.h"
#include "agent/monitors/new_friend_markers.h"
#include "agent/monitors/tracking_retention.h"
#include "agent/state_store.h"
#include "common/errors.h"
#include "vexel/client.h"

namespace agent {

namespace {

// Back to the chat list, whatever the detection did; a failure is ignored.
void return_to_chats(const uia::Element& root) {
  try {
    if (uia::Element tab = find_button(root, CHATS_TAB_NAME)) tab.click();
  } catch (const std::exception&) {
  }
}

}  // namespace

std::vector<std::string> detect_first_friend_requests() {
  vexel::WeChatClient wx;
  auto scope = wx.scope();
  const uia::Element root = wx.window().uia()->root();
  if (!find_button(root, CONTACTS_TAB_NAME)) throw std::runtime_error("Contacts tab was not found");
  std::vector<std::string> fingerprints;
  try {
    for (const PendingRequest& request : pending_requests(show_contacts(root))) {
      fingerprints.push_back(request.fingerprint);
    }
  } catch (...) {
    return_to_chats(root);
    throw;
  }
  return_to_chats(root);
  return fingerprints;
}

void report_first_friend_requests(HttpClient& client, const std::string& base_url,
                                  const std::string& token, Database& db, bool enabled,
                                  RejectedEvents& rejected) {
  if (!enabled) return;
  std::vector<std::string> detected;
  try {
    detected = detect_first_friend_requests();
  } catch (...) {
    print_line("First-friend scan skipped: " + errors::kind_name(std::current_exception()));
    return;
  }
  print_line("First-friend scan: " + std::to_string(detected.size()) + " pending request(s)");

  MarkerMap markers = parse_marker_map(get_state(db, FIRST_FRIEND_REQUESTS_KEY).value_or(""));
  const std::set<std::string> pending(detected.begin(), detected.end());
  for (auto& [fingerprint, record] : markers.records) {
    if (!pending.count(fingerprint)) record.active = false;
  }
  for (const std::string& fingerprint : pending) {
    MarkerRecord& record = markers.record(fingerprint);
    if (!record.active) ++record.generation;
    const FirstFriendRequestEvent event{fingerprint, "v2:" + fingerprint + ":" + std::to_string(record.generation)};
    if (rejected.contains(event.event_key)) {
      record.active = true;  // keeps its generation while it stays pending
      continue;
    }
    long http_status = 0;
    try {
      if (post_first_friend_request(client, base_url, token, event, &http_status) == EventReply::refused) {
        print_line("First-friend request: welcome automation disabled");
        record.active = false;
      } else {
        print_line("First-friend request: server HTTP " + std::to_string(http_status));
        record.active = true;
      }
    } catch (const ControlPlaneRejection& e) {
      rejected.add(event.event_key);
      record.active = true;
      print_error_line("First-friend request: refused for good, not posted again: " + e.description());
    }
  }
  age_markers(markers, detected, tracking_day());
  set_state(db, FIRST_FRIEND_REQUESTS_KEY, dump_marker_map(markers));
}

}  // namespace agent
