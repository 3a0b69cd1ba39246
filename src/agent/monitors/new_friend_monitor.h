#pragma once
// The new-friend greeting monitor: reports greeting rows that appear in
// WeChat's chat list.
#include <string>

#include "agent/database.h"
#include "agent/http_client.h"

namespace agent {

void report_new_friend_greetings(HttpClient& client, const std::string& base_url,
                                 const std::string& token, Database& db, bool enabled);

}  // namespace agent
