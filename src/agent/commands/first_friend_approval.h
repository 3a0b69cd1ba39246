#pragma once
// approve_first_friend_and_welcome: approves a pending friend request and
// sends the welcome.
#include "common/json.h"

namespace agent {

jsonx::json run_approve_first_friend_and_welcome(const jsonx::json& payload);

}  // namespace agent
