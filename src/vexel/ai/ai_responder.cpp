#include "vexel/ai/ai_responder.h"

#include <algorithm>

#include "common/text.h"

namespace vexel {

namespace {

void erase_all(std::string& s, const std::string& needle) {
  for (std::size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at)) s.erase(at, needle.size());
}

constexpr std::size_t EXCHANGE = 2;  // a question and its answer

}  // namespace

std::string _strip_at(const std::string& content, const std::optional<std::string>& nickname) {
  if (!nickname || nickname->empty()) return text::trim(content);
  std::string out = content;
  erase_all(out, "@" + *nickname + "\u2005");
  erase_all(out, "@" + *nickname);
  return text::trim(out);
}

AIResponder::AIResponder(std::shared_ptr<const AIClient> client, int context_size, bool reply_on_at)
    : client_(std::move(client)), context_size_(context_size), reply_on_at_(reply_on_at) {}

std::vector<ChatMessage> AIResponder::fitting(std::vector<ChatMessage> context) const {
  // Room for the exchanges beside the question; the question always goes.
  const std::size_t room = context_size_ > 1 ? static_cast<std::size_t>(context_size_ - 1) : 0;
  const std::size_t keep = std::min(context.size(), room - room % EXCHANGE);
  context.erase(context.begin(), context.end() - static_cast<std::ptrdiff_t>(keep));
  return context;
}

std::vector<ChatMessage> AIResponder::context(const std::string& group) const {
  std::lock_guard lock(mutex_);
  auto it = contexts_.find(group);
  return it == contexts_.end() ? std::vector<ChatMessage>{} : it->second;
}

std::string AIResponder::operator()(const MessageEvent& event, const StopEvent& stop) {
  if (reply_on_at_ && !event.is_at_me) return "";
  const std::string question = _strip_at(event.content, event.group_nickname);
  if (question.empty()) return "";
  std::vector<ChatMessage> request = context(event.group);
  request.push_back({"user", question});

  const std::string reply = client_->chat(request, client_->config().system_prompt, &stop);
  if (reply.empty()) return reply;
  request.push_back({"assistant", reply});
  std::lock_guard lock(mutex_);
  contexts_[event.group] = fitting(std::move(request));
  return reply;
}

MessageCallback AIResponder::as_callback() {
  return MessageCallback(
      [self = shared_from_this()](const MessageEvent& event, const StopEvent& stop) -> CallbackResult {
        return (*self)(event, stop);
      },
      reply_on_at_);
}

}  // namespace vexel
