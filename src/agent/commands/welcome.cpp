#include "agent/commands/welcome.h"

#include "agent/commands/group_add.h"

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
  outcome.sent = wx.chat_window().send_message(message);
  outcome.group_add = group_add.enabled ? try_add_welcomed_friend_to_group(wx, group_add.group_name, recipient)
                                        : group_add_disabled();
  return outcome;
}

}  // namespace agent
