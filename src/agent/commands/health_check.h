#pragma once
// health_check: answers that the worker is alive; reads no payload and
// never touches WeChat.
#include "common/json.h"

namespace agent {

jsonx::json run_health_check();

}  // namespace agent
