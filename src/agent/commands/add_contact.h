#pragma once
// The add-contact commands: inspect WeChat's add-contact flow for a person
// who greeted the account, open and start it, and confirm it with a welcome.
#include "common/json.h"

namespace agent {

jsonx::json run_inspect_add_contact(const jsonx::json& payload);
jsonx::json run_open_add_contact_request(const jsonx::json& payload);
jsonx::json run_start_add_contact_flow(const jsonx::json& payload);
jsonx::json run_confirm_add_contact_and_welcome(const jsonx::json& payload);

}  // namespace agent
