#pragma once
// What a plain message callback may answer, and the callback itself.
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "vexel/features/messaging/actions.h"
#include "vexel/features/messaging/message_event.h"

namespace vexel {

// One entry of a list answer; texts in a list are not used.
using CallbackListEntry = std::variant<std::string, ActionPtr>;
// Nothing, a text, one action, or a list.
using CallbackResult = std::variant<std::monostate, std::string, ActionPtr, std::vector<CallbackListEntry>>;

struct MessageCallback {
  MessageCallback() = default;
  template <typename F, typename = std::enable_if_t<std::is_invocable_v<F&, const MessageEvent&>>>
  MessageCallback(F f, bool reply_on_at = false) : invoke(std::move(f)), reply_on_at(reply_on_at) {}

  std::function<CallbackResult(const MessageEvent&)> invoke;
  // The callback answers only mentions of the account, so the pipeline
  // must know the account's group nicknames.
  bool reply_on_at = false;
};

}  // namespace vexel
