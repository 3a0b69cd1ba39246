#include "vexel_cli/listen_report.h"

#include <iostream>

#include "common/text.h"
#include "vexel_cli/plain_text.h"

namespace vexel_cli {

void ListenReport::message(const vexel::MessageEvent& e) {
  write({{"event", "message"}, {"group", e.group}, {"content", e.content}, {"is_at_me", e.is_at_me}},
        "[" + e.group + "] " + e.content + (e.is_at_me ? " (@me)" : ""));
}

void ListenReport::action_done(const vexel::MessageAction& action, vexel::ActionResult result,
                               const std::string& error_text) {
  if (const auto* reply = dynamic_cast<const vexel::ReplyAction*>(&action)) {
    const std::string said = text::trim(reply->content);
    if (result == vexel::ActionResult::done) {
      write({{"event", "reply"}, {"group", reply->group}, {"text", said}}, "reply -> " + reply->group + ": " + said);
    } else {
      error(error_text.empty() ? "发送群聊回复失败: " + reply->group : error_text, "reply\x1f" + reply->group);
    }
    return;
  }
  const auto* forward = dynamic_cast<const vexel::ForwardAction*>(&action);
  if (!forward) return;
  const auto* named = dynamic_cast<const RuleForwardAction*>(forward);
  const std::string rule = named ? named->rule : "";
  const std::string said = text::trim(forward->content);
  switch (result) {
    case vexel::ActionResult::done:
      write({{"event", "forward"}, {"rule", rule}, {"target", forward->target_name}, {"text", said}},
            "forward (" + rule + ") -> " + forward->target_name + ": " + said);
      return;
    case vexel::ActionResult::skipped_repeat:
      write({{"event", "forward_skipped"}, {"rule", rule}, {"target", forward->target_name}, {"text", said}},
            "forward skipped, sent moments ago (" + rule + ") -> " + forward->target_name + ": " + said);
      return;
    case vexel::ActionResult::failed:
      error(error_text.empty() ? "[" + forward->source_group + " -> " + forward->target_name + "] 转发失败" : error_text,
            "forward\x1f" + forward->target_name);
      return;
  }
}

void ListenReport::error(const std::string& message, const std::string& throttle_key) {
  std::string said = message;
  if (!throttle_key.empty()) {
    const auto repeats = throttle_.pass(throttle_key);
    if (!repeats) return;
    said = vexel::ReportThrottle::with_repeats(message, *repeats);
  }
  write({{"event", "error"}, {"message", said}}, "error: " + said);
}

void ListenReport::write(const jsonx::ordered_json& json_line, const std::string& plain_line) {
  const std::string line = json_ ? jsonx::dump(json_line) : printable_line(plain_line);
  std::lock_guard lock(mutex_);
  std::cout << line << std::endl;
}

}  // namespace vexel_cli
