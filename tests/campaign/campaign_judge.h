#pragma once
// Judging one campaign run by what WeChat received: texts, friends and
// invitations that reached someone the flow was not meant for, input that
// reached the operator's program, and successes the transcript does not
// bear out.
#include <string>
#include <vector>

#include "campaign_plan.h"
#include "platform/sim/wechat.h"

namespace campaign {

// What a run left behind.
struct Observed {
  // The flow answered success (for the listener: see `replies`).
  bool succeeded = false;
  jsonx::json result;
  // The chat of the flow's target row as the scene started (-1: none), and
  // how many chats there were then (chats made later are new).
  int target_chat = -1;
  int chats_at_start = 0;
  std::vector<sim::WeChat::Sent> sent;
  std::vector<jsonx::ordered_json> transcript;
  // Whether an application window for `plan.target` is open at the end.
  bool target_apply_window_open = false;
  // The listener: messages reported (group, content) and replies sent
  // (group, text, whether reply() answered true).
  struct Message {
    std::string group;
    std::string content;
  };
  std::vector<Message> messages;
  struct Reply {
    std::string group;
    std::string text;
    bool confirmed;
  };
  std::vector<Reply> replies;
};

struct Verdict {
  int wrong_recipients = 0;
  int stray_inputs = 0;
  int unconfirmed_successes = 0;
  int misattributed_messages = 0;
  // One line for each count above.
  std::vector<std::string> findings;
  bool failed() const {
    return wrong_recipients + stray_inputs + unconfirmed_successes + misattributed_messages > 0;
  }
};

Verdict judge(const Plan& plan, const Observed& observed);

// The text the listener's callback answers a message with.
std::string reply_to(const std::string& content);

}  // namespace campaign
