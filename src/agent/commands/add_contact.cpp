#include "agent/commands/add_contact.h"

#include <stdexcept>

namespace agent {

jsonx::json run_inspect_add_contact(const jsonx::json&) {
  throw std::runtime_error("inspect_add_contact is not available in this build");
}

jsonx::json run_open_add_contact_request(const jsonx::json&) {
  throw std::runtime_error("open_add_contact_request is not available in this build");
}

jsonx::json run_start_add_contact_flow(const jsonx::json&) {
  throw std::runtime_error("start_add_contact_flow is not available in this build");
}

jsonx::json run_confirm_add_contact_and_welcome(const jsonx::json&) {
  throw std::runtime_error("confirm_add_contact_and_welcome is not available in this build");
}

}  // namespace agent
