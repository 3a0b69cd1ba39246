#pragma once
// Answers group messages through an AI client, keeping a short
// conversation per group. Used by one thread at a time (the worker of an
// asynchronous handler, or the polling thread).
//
// A conversation is kept as whole exchanges (a question and its answer),
// so every request begins with a question and never holds two questions in
// a row: services with strict conversation rules (Anthropic's, strict chat
// templates) accept it. A question that got no answer is not kept.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vexel/ai/ai_client.h"
#include "vexel/features/messaging/message_callback.h"
#include "vexel/utils/stop_event.h"

namespace vexel {

// The content without mentions of `nickname` ("@nick" with or without the
// four-per-em space after it), trimmed; just trimmed without a nickname.
std::string _strip_at(const std::string& content, const std::optional<std::string>& nickname);

class AIResponder : public std::enable_shared_from_this<AIResponder> {
 public:
  // A request holds at most `context_size` messages: the newest whole
  // exchanges that fit, then the question (always the question).
  explicit AIResponder(std::shared_ptr<const AIClient> client, int context_size = 8, bool reply_on_at = true);

  // The reply text, or "" for no reply. Failures of the request escape and
  // leave the conversation as it was. Once `stop` is set a request in
  // progress is given up.
  std::string operator()(const MessageEvent& event, const StopEvent& stop = MessageCallback::never_stopped());

  bool reply_on_at() const { return reply_on_at_; }
  // A copy of the group's conversation, oldest first.
  std::vector<ChatMessage> context(const std::string& group) const;
  // This responder as a pipeline callback, carrying its reply_on_at flag;
  // the callback shares the responder, which must be held by a
  // std::shared_ptr (std::bad_weak_ptr otherwise).
  MessageCallback as_callback();

 private:
  // The conversation without its oldest exchanges, so that it and one
  // more question fit in `context_size` messages.
  std::vector<ChatMessage> fitting(std::vector<ChatMessage> context) const;

  std::shared_ptr<const AIClient> client_;
  int context_size_;
  bool reply_on_at_;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<ChatMessage>> contexts_;
};

}  // namespace vexel
