#include "vexel/ai/ai_responder.h"

#include "common/text.h"

namespace vexel {

namespace {

void erase_all(std::string& s, const std::string& needle) {
  for (std::size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at)) s.erase(at, needle.size());
}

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

void AIResponder::trim(std::vector<ChatMessage>& context) const {
  // Counts entries, not exchanges: a full context can begin with a reply.
  const std::size_t keep = context_size_ > 0 ? static_cast<std::size_t>(context_size_) : 0;
  if (context.size() > keep) context.erase(context.begin(), context.end() - static_cast<std::ptrdiff_t>(keep));
}

std::string AIResponder::operator()(const MessageEvent& event) {
  if (reply_on_at_ && !event.is_at_me) return "";
  const std::string question = _strip_at(event.content, event.group_nickname);
  if (question.empty()) return "";
  auto& context = contexts_[event.group];
  context.push_back({"user", question});
  trim(context);
  const std::string reply = client_->chat(context, client_->config().system_prompt);
  if (!reply.empty()) {
    context.push_back({"assistant", reply});
    trim(context);
  }
  return reply;
}

MessageCallback AIResponder::as_callback() {
  return MessageCallback([this](const MessageEvent& event) -> CallbackResult { return (*this)(event); },
                         reply_on_at_);
}

}  // namespace vexel
