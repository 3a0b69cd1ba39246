#pragma once
// What a plain message callback may answer, and the callback itself.
#include <functional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "vexel/features/messaging/actions.h"
#include "vexel/features/messaging/message_event.h"
#include "vexel/utils/stop_event.h"

namespace vexel {

// One entry of a list answer; texts in a list are not used.
using CallbackListEntry = std::variant<std::string, ActionPtr>;
// Nothing, a text, one action, or a list.
using CallbackResult = std::variant<std::monostate, std::string, ActionPtr, std::vector<CallbackListEntry>>;

struct MessageCallback {
  MessageCallback() = default;
  template <typename F, std::enable_if_t<std::is_invocable_v<F&, const MessageEvent&>, int> = 0>
  MessageCallback(F f, bool reply_on_at = false) : invoke(std::move(f)), reply_on_at(reply_on_at) {}
  // A callback that may end early once its answer is no longer wanted: the
  // event passed with each call is set when the handler running it stops
  // (an AI request in progress is then given up).
  template <typename F,
            std::enable_if_t<std::is_invocable_v<F&, const MessageEvent&, const StopEvent&>, int> = 0>
  MessageCallback(F f, bool reply_on_at = false)
      : invoke([f](const MessageEvent& event) mutable { return f(event, never_stopped()); }),
        invoke_until_stopped(std::move(f)),
        reply_on_at(reply_on_at) {}

  // Calls the callback; `stop` reaches it when it can use it.
  CallbackResult operator()(const MessageEvent& event, const StopEvent& stop) const {
    return invoke_until_stopped ? invoke_until_stopped(event, stop) : invoke(event);
  }

  std::function<CallbackResult(const MessageEvent&)> invoke;
  std::function<CallbackResult(const MessageEvent&, const StopEvent&)> invoke_until_stopped;
  // The callback answers only mentions of the account, so the pipeline
  // must know the account's group nicknames.
  bool reply_on_at = false;

  static const StopEvent& never_stopped() {
    static const StopEvent never;
    return never;
  }
};

}  // namespace vexel
