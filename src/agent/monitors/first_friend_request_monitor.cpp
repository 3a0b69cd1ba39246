#include "agent/monitors/first_friend_request_monitor.h"

namespace agent {

// This build does not watch for friend requests yet.
void report_first_friend_requests(HttpClient&, const std::string&, const std::string&, Database&,
                                  bool) {}

}  // namespace agent
