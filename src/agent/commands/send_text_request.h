#pragma once
// The payload of send_text, checked before WeChat is touched. Every
// failure is std::invalid_argument ("ValueError") with the message the
// control plane expects.
#include <string>
#include <vector>

#include "common/json.h"

namespace agent {

inline constexpr const char* TARGET_TYPE_CONTACT = "contact";
inline constexpr const char* TARGET_TYPE_GROUP = "group";
inline constexpr const char* TARGET_TYPE_SESSION = "session";

struct SendTextRequest {
  std::string target;       // as given (echoed in the result)
  std::string message;      // sent unchanged, never trimmed
  std::string target_type;  // "contact", "group" or "session"
  // Trimmed destinations without repeats, in order of first appearance.
  std::vector<std::string> targets;
  // Session sends: the row's automation id and occurrence.
  std::string session_automation_id;
  long long session_occurrence = 0;
};

SendTextRequest parse_send_text_request(const jsonx::json& payload);

// The success result: target (as given), targets, target_type.
jsonx::json send_text_result(const SendTextRequest& request);

}  // namespace agent
