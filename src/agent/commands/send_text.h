#pragma once
// send_text: sends a text to contacts, groups or one chat-list row.
// The payload is checked before WeChat is touched; the whole command runs
// in one client facade scope. Contacts and groups are found by their exact
// name in WeChat's search, one after another, stopping at the first that
// fails; a session row must read as selected before anything is typed.
#include "common/json.h"

namespace agent {

// Time a selected chat row is given before its selection is checked.
inline constexpr double SESSION_SEND_SETTLE_SECONDS = 1.2;

// The success result (target, targets, target_type), or throws:
// std::invalid_argument for a bad payload, std::runtime_error when WeChat is
// not in the state the send needs or the send was not confirmed, the
// library's errors when WeChat cannot be reached.
jsonx::json run_send_text(const jsonx::json& payload);

}  // namespace agent
