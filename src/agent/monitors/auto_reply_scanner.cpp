#include "agent/monitors/auto_reply_scanner.h"

#include <unordered_set>

#include "agent/console.h"
#include "agent/control_plane.h"
#include "agent/monitors/session_list_scan.h"
#include "agent/monitors/tracking_retention.h"
#include "vexel/utils/sha256_hex.h"
#include "agent/recent_outgoing.h"
#include "agent/session_keys.h"
#include "agent/state_store.h"
#include "common/errors.h"

namespace agent {

namespace {

struct Candidate {
  const ConfiguredRow* row;
  std::string event_key;
};

// Judges each change once: echoes and non-text previews are logged and
// dropped, the rest become candidates.
std::vector<Candidate> candidates_among(Database& db, const std::vector<RowChange>& changes) {
  std::vector<Candidate> candidates;
  for (const RowChange& change : changes) {
    const ConfiguredRow& row = *change.row;
    if (is_recent_outgoing_preview(db, row.target, row.preview)) {
      print_line("Auto-reply candidate '" + row.target + "': Agent-sent preview echo ignored");
    } else if (is_text_preview(row.preview)) {
      candidates.push_back({&row, row_event_key(row.automation_id, row.occurrence, change.generation)});
    } else {
      print_line("Auto-reply candidate '" + row.target + "': non-text preview ignored");
    }
  }
  return candidates;
}

}  // namespace

std::vector<ConfiguredRow> detect_configured_session_updates(const std::vector<std::string>& contacts) {
  const std::unordered_set<std::string> configured(contacts.begin(), contacts.end());
  std::vector<ConfiguredRow> rows;
  scan_session_rows([&](const SessionRowRef& row) {
    std::string target = session_row_name(row.automation_id);
    if (configured.count(target) == 0) return;
    const std::string name = row.element.name();
    ConfiguredRow configured_row;
    configured_row.key = auto_reply_session_key(row.automation_id, row.occurrence);
    configured_row.preview = row_preview(name, target);
    configured_row.signature = vexel::sha256_hex(name);
    configured_row.target = std::move(target);
    configured_row.automation_id = row.automation_id;
    configured_row.occurrence = row.occurrence;
    rows.push_back(std::move(configured_row));
  });
  return rows;
}

bool report_auto_reply_candidates(HttpClient& client, const std::string& base_url,
                                  const std::string& token, Database& db) {
  const AutoReplySettings settings = fetch_auto_reply_settings(client, base_url, token);
  if (!settings.enabled || settings.contacts.empty()) return false;

  std::vector<ConfiguredRow> rows;
  try {
    rows = detect_configured_session_updates(settings.contacts);
  } catch (...) {
    print_line("Auto-reply scan skipped: WeChat unavailable (" + errors::kind_name(std::current_exception()) + ")");
    return true;
  }

  const auto stored = get_state(db, AUTO_REPLY_ROWS_KEY);
  if (!stored) {
    // Texts already showing when automatic reply began are not new.
    set_state(db, AUTO_REPLY_ROWS_KEY, jsonx::dump(baseline_rows(rows)));
    print_line("Auto-reply baseline initialized: " + std::to_string(rows.size()) + " configured session(s)");
    return true;
  }

  jsonx::json map = parse_row_map(*stored);
  const std::vector<RowChange> changes = advance_rows(map, rows, tracking_day());
  for (const Candidate& candidate : candidates_among(db, changes)) {
    const ConfiguredRow& row = *candidate.row;
    long http_status = 0;
    const IncomingMessageEvent event{row.target, row.automation_id, row.occurrence, row.preview, candidate.event_key};
    try {
      if (post_incoming_message(client, base_url, token, event, &http_status) == EventReply::refused) {
        print_line("Auto-reply candidate '" + row.target + "': skipped by server");
      } else {
        print_line("Auto-reply candidate '" + row.target + "': server HTTP " + std::to_string(http_status));
      }
    } catch (const ControlPlaneRejection& e) {
      // Judged like a skip: the new signature is stored with the others.
      print_error_line("Auto-reply candidate '" + row.target + "': refused for good, not posted again: " +
                       e.description());
    }
  }
  // Most passes change nothing; rewriting the same text would cost a
  // commit every two seconds.
  if (std::string updated = jsonx::dump(map); updated != *stored) set_state(db, AUTO_REPLY_ROWS_KEY, updated);
  return true;
}

}  // namespace agent
