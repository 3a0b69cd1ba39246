#include "agent/monitors/new_friend_monitor.h"

namespace agent {

// This build does not watch for greeting rows yet.
void report_new_friend_greetings(HttpClient&, const std::string&, const std::string&, Database&,
                                 bool) {}

}  // namespace agent
