#pragma once
// The auto-reply candidate scan: reports changed chat rows of the contacts
// the control plane configured for automatic reply.
#include <string>

#include "agent/database.h"
#include "agent/http_client.h"

namespace agent {

// One pass; returns whether automatic reply is active (the worker then
// claims again at once and polls every 2 seconds).
bool report_auto_reply_candidates(HttpClient& client, const std::string& base_url,
                                  const std::string& token, Database& db);

}  // namespace agent
