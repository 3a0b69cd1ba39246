#include "agent/commands/welcome.h"

#include <exception>

#include "agent/commands/group_add.h"
#include "agent/console.h"

namespace agent {

GroupAddRequest group_add_request(const jsonx::json& payload) {
  GroupAddRequest request;
  if (auto it = payload.find("auto_add_group"); it != payload.end() && it->is_boolean()) {
    request.enabled = it->get<bool>();
  }
  if (auto it = payload.find("group_name"); it != payload.end() && it->is_string()) {
    request.group_name = it->get<std::string>();
  }
  return request;
}

WelcomeOutcome send_welcome(vexel::WeChatClient& wx, const std::string& message, const GroupAddRequest& group_add,
                            const std::string& recipient) {
  WelcomeOutcome outcome;
  try {
    outcome.sent = wx.chat_window().send_message(message);
  } catch (const std::exception& e) {
    // A send that failed on the way is a welcome not confirmed; the group
    // add still runs, and the command fails with the flow's own message.
    print_line(std::string("Welcome send failed: ") + e.what());
  }
  outcome.group_add = group_add.enabled ? try_add_welcomed_friend_to_group(wx, group_add.group_name, recipient)
                                        : group_add_disabled();
  return outcome;
}

}  // namespace agent
