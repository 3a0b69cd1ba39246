#include "agent/command_dispatch.h"

#include <stdexcept>

#include "agent/commands/add_contact.h"
#include "agent/commands/first_friend_approval.h"
#include "agent/commands/health_check.h"
#include "agent/commands/send_text.h"

namespace agent {

namespace {

using Handler = jsonx::json (*)(const jsonx::json& payload);

struct Entry {
  const char* type;
  Handler handler;
};

jsonx::json health_check(const jsonx::json&) { return run_health_check(); }

// health_check reads no payload; every other type reads its payload.
constexpr Entry DISPATCH[] = {
    {"health_check", health_check},
    {"send_text", run_send_text},
    {"inspect_add_contact", run_inspect_add_contact},
    {"open_add_contact_request", run_open_add_contact_request},
    {"start_add_contact_flow", run_start_add_contact_flow},
    {"confirm_add_contact_and_welcome", run_confirm_add_contact_and_welcome},
    {"approve_first_friend_and_welcome", run_approve_first_friend_and_welcome},
};

}  // namespace

jsonx::json execute_command(const std::string& command_type, const jsonx::json& payload) {
  for (const Entry& entry : DISPATCH) {
    if (command_type != entry.type) continue;
    if (entry.handler != health_check && !payload.is_object()) {
      throw std::invalid_argument(command_type + " payload must be a JSON object");
    }
    return entry.handler(payload);
  }
  throw std::invalid_argument("unsupported command type: " + command_type);
}

}  // namespace agent
