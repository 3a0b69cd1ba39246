#include "agent/monitors/new_friend_monitor.h"

#include "agent/commands/session_row.h"
#include "agent/console.h"
#include "agent/control_plane.h"
#include "agent/monitors/session_list_scan.h"
#include "agent/monitors/tracking_retention.h"
#include "agent/session_keys.h"
#include "agent/state_store.h"
#include "common/errors.h"
#include "common/text.h"

namespace agent {

namespace {

long long markers_showing(const std::vector<GreetingEntry>& entries) {
  long long count = 0;
  for (const GreetingEntry& entry : entries) count += entry.has_marker ? 1 : 0;
  return count;
}

}  // namespace

std::vector<GreetingEntry> detect_session_greeting_markers() {
  std::vector<GreetingEntry> entries;
  scan_session_rows([&](const SessionRowRef& row) {
    entries.push_back({new_friend_session_key(row.automation_id, row.occurrence), row.automation_id,
                       row.occurrence, text::contains(row.element.name(), GREETING_MARKER)});
  });
  return entries;
}

void report_new_friend_greetings(HttpClient& client, const std::string& base_url,
                                 const std::string& token, Database& db, bool enabled,
                                 RejectedEvents& rejected) {
  if (!enabled) return;
  std::vector<GreetingEntry> entries;
  try {
    entries = detect_session_greeting_markers();
  } catch (...) {
    print_line("New-friend scan skipped: WeChat unavailable (" + errors::kind_name(std::current_exception()) + ")");
    return;
  }
  const long long showing = markers_showing(entries);
  print_line("New-friend scan: " + std::to_string(showing) + " greeting session(s)");

  const auto stored = get_state(db, NEW_FRIEND_MARKERS_KEY);
  if (!stored) {
    // Greetings already visible when monitoring began are not new.
    set_state(db, NEW_FRIEND_MARKERS_KEY, dump_marker_map(baseline_markers(entries)));
    print_line("New-friend marker baseline initialized: " + std::to_string(showing) + " session(s)");
    return;
  }

  MarkerMap markers = parse_marker_map(*stored);
  const MarkerChanges changes = advance_markers(markers, entries, tracking_day());
  if (changes.cleared > 0) {
    print_line("New-friend marker cleared: " + std::to_string(changes.cleared) + " session(s)");
  }
  for (const GreetingCandidate& candidate : changes.candidates) {
    NewFriendEvent event{session_row_name(candidate.automation_id), candidate.automation_id,
                         candidate.occurrence,
                         row_event_key(candidate.automation_id, candidate.occurrence, candidate.generation)};
    if (rejected.contains(event.event_key)) continue;
    const std::string display = event.name.empty() ? std::string(EMPTY_NICKNAME) : event.name;
    long http_status = 0;
    try {
      if (post_new_friend(client, base_url, token, event, &http_status) == EventReply::refused) {
        markers.records[candidate.key].active = false;
        print_line("New-friend candidate '" + display + "': welcome automation disabled");
      } else {
        print_line("New-friend candidate '" + display + "': server HTTP " + std::to_string(http_status));
      }
    } catch (const ControlPlaneRejection& e) {
      // The row stays active, so its generation is kept for the next
      // appearance of the marker.
      rejected.add(event.event_key);
      print_error_line("New-friend candidate '" + display + "': refused for good, not posted again: " +
                       e.description());
    }
  }
  if (std::string updated = dump_marker_map(markers); updated != *stored) {
    set_state(db, NEW_FRIEND_MARKERS_KEY, updated);
  }
}

}  // namespace agent
