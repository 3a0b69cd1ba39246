#pragma once
// How to reach one AI chat service. The API key goes only into the
// request's header; it is never part of a message or a log line.
#include <optional>
#include <string>

namespace vexel {

// "completions" (chat completions), "responses" or "anthropic" (messages).
using ApiFormat = std::string;

inline constexpr const char* DEFAULT_SYSTEM_PROMPT =
    "你正在微信群聊里回复消息。\n"
    "要求：\n"
    "1. 回复自然、简短，像真人聊天。\n"
    "2. 不要说自己是 AI。\n"
    "3. 不要每次都解释太多。\n"
    "4. 如果消息不需要回复，可以只返回空字符串。\n";

struct AIConfig {
  std::string base_url;  // service base URL or full endpoint URL
  std::string model;
  std::string api_key;
  ApiFormat api_format = "completions";
  std::string system_prompt = DEFAULT_SYSTEM_PROMPT;
  double temperature = 0.7;
  int max_tokens = 300;
  double timeout = 60.0;  // seconds: connecting, and each wait for data
  // Sent in "completions" requests only when present: services that do
  // not know the member (OpenAI, Azure OpenAI) refuse the whole request.
  std::optional<bool> enable_thinking;
};

// One turn of a conversation: role "user" or "assistant".
struct ChatMessage {
  std::string role;
  std::string content;
  bool operator==(const ChatMessage&) const = default;
};

}  // namespace vexel
