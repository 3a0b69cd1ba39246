#include "agent/session_keys.h"

namespace agent {

std::string new_friend_session_key(std::string_view automation_id, long long occurrence) {
  return std::string(automation_id) + "\\x1f" + std::to_string(occurrence);
}

std::string auto_reply_session_key(std::string_view automation_id, long long occurrence) {
  return std::string(automation_id) + '\x1f' + std::to_string(occurrence);
}

}  // namespace agent
