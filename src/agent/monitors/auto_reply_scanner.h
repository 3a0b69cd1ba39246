#pragma once
// The auto-reply candidate scan: WeChat offers no feed of incoming
// messages, so a change in the text of a configured contact's chat row is
// taken as a new message there. Changes that are the echo of a text the
// agent sent, or that are not plain text, are dropped; the rest are
// reported to the control plane, which may answer with a reply command.
// The scan never opens a chat, never clicks and never sends.
#include <string>
#include <vector>

#include "agent/database.h"
#include "agent/http_client.h"
#include "agent/monitors/auto_reply_rows.h"

namespace agent {

// The chat rows of the configured contacts (names compared exactly), read
// through one facade scope; none when the list does not appear within a
// second. Occurrences count every row with the session prefix.
std::vector<ConfiguredRow> detect_configured_session_updates(const std::vector<std::string>& contacts);

// One pass; returns whether automatic reply is active (the worker then
// claims again at once and polls every 2 seconds): false when the setting
// is off or names no contact, true otherwise, also when WeChat was
// unavailable. A post refused for good is logged and its change counts as
// judged; any other control-plane failure propagates and nothing is stored.
bool report_auto_reply_candidates(HttpClient& client, const std::string& base_url,
                                  const std::string& token, Database& db);

}  // namespace agent
