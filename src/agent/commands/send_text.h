#pragma once
// send_text: sends a text to contacts, groups or one chat-list row.
#include "common/json.h"

namespace agent {

jsonx::json run_send_text(const jsonx::json& payload);

}  // namespace agent
