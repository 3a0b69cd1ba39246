#include "agent/commands/first_friend_approval.h"

#include <stdexcept>

namespace agent {

jsonx::json run_approve_first_friend_and_welcome(const jsonx::json&) {
  throw std::runtime_error("approve_first_friend_and_welcome is not available in this build");
}

}  // namespace agent
