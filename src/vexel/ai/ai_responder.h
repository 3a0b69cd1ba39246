#pragma once
// Answers group messages through an AI client, keeping a short
// conversation per group. Used by one thread at a time (the worker of an
// asynchronous handler, or the polling thread).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vexel/ai/ai_client.h"
#include "vexel/features/messaging/message_callback.h"

namespace vexel {

// The content without mentions of `nickname` ("@nick" with or without the
// four-per-em space after it), trimmed; just trimmed without a nickname.
std::string _strip_at(const std::string& content, const std::optional<std::string>& nickname);

class AIResponder {
 public:
  explicit AIResponder(std::shared_ptr<const AIClient> client, int context_size = 8, bool reply_on_at = true);

  // The reply text, or "" for no reply. Failures of the request escape;
  // the user message stays in the context then.
  std::string operator()(const MessageEvent& event);

  bool reply_on_at() const { return reply_on_at_; }
  const std::vector<ChatMessage>& context(const std::string& group) { return contexts_[group]; }
  // This responder as a pipeline callback, carrying its reply_on_at flag.
  // The responder must outlive the callback.
  MessageCallback as_callback();

 private:
  void trim(std::vector<ChatMessage>& context) const;

  std::shared_ptr<const AIClient> client_;
  int context_size_;
  bool reply_on_at_;
  std::map<std::string, std::vector<ChatMessage>> contexts_;
};

}  // namespace vexel
