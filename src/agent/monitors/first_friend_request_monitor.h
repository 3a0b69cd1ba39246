#pragma once
// The first-friend request monitor: reports pending friend requests.
#include <string>

#include "agent/database.h"
#include "agent/http_client.h"

namespace agent {

void report_first_friend_requests(HttpClient& client, const std::string& base_url,
                                  const std::string& token, Database& db, bool enabled);

}  // namespace agent
