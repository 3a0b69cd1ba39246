#pragma once
// Keys of the monitors' tracking maps: one row of WeChat's chat list, named
// by its automation id and its occurrence (zero-based position among the
// rows with the same automation id). Databases in the field hold both forms,
// so each monitor must keep using its own.
#include <string>
#include <string_view>

namespace agent {

// New-friend form: the four characters backslash, 'x', '1', 'f' between id
// and occurrence (not the control character).
std::string new_friend_session_key(std::string_view automation_id, long long occurrence);

// Auto-reply form: the single control character U+001F between them.
std::string auto_reply_session_key(std::string_view automation_id, long long occurrence);

}  // namespace agent
