#pragma once
// What handlers ask the processor to do. Actions are immutable and shared
// between the thread that makes them and the sender thread.
#include <memory>
#include <string>
#include <vector>

#include "vexel/features/chat/search_results.h"  // TARGET_GROUP, TARGET_CONTACT

namespace vexel {

class MessageAction {
 public:
  virtual ~MessageAction() = default;
  // Type name for the log when an action is not recognised.
  virtual std::string type_name() const { return "MessageAction"; }
};

using ActionPtr = std::shared_ptr<const MessageAction>;

// A reply into the listened source group.
class ReplyAction : public MessageAction {
 public:
  ReplyAction(std::string group, std::string content)
      : group(std::move(group)), content(std::move(content)) {}
  std::string type_name() const override { return "ReplyAction"; }
  const std::string group;
  const std::string content;
};

// The content sent to a chat found by name.
class ForwardAction : public MessageAction {
 public:
  ForwardAction(std::string target_name, std::string target_type, std::string content,
                std::string source_group)
      : target_name(std::move(target_name)),
        target_type(std::move(target_type)),
        content(std::move(content)),
        source_group(std::move(source_group)) {}
  std::string type_name() const override { return "ForwardAction"; }
  const std::string target_name;
  const std::string target_type;  // TARGET_GROUP or TARGET_CONTACT
  const std::string content;
  const std::string source_group;
};

template <typename A, typename... Args>
ActionPtr make_action(Args&&... args) {
  return std::make_shared<const A>(std::forward<Args>(args)...);
}

// A handler's result: no actions, one or several, in order. Null entries
// are dropped when the processor normalises the result.
using Actions = std::vector<ActionPtr>;

// The actions of `result`, null entries dropped.
inline Actions _normalize_actions(const Actions& result) {
  Actions out;
  for (const auto& action : result)
    if (action) out.push_back(action);
  return out;
}

}  // namespace vexel
