#include "support/ai_service_refusals.h"

#include <set>
#include <string>

#include "common/text.h"

namespace testsupport {
namespace {

using jsonx::json;

Reply openai_error(int status, const std::string& message) {
  return Reply::json(status, {{"error", {{"message", message}, {"type", "invalid_request_error"}}}});
}

Reply azure_error(const std::string& message) {
  return Reply::json(400, {{"error", {{"code", "BadRequest"}, {"message", message}}}});
}

Reply anthropic_error(int status, const std::string& message) {
  return Reply::json(status,
                     {{"type", "error"}, {"error", {{"type", "invalid_request_error"}, {"message", message}}}});
}

// The first member of the body the service does not know; "" when none.
std::string unknown_member(const json& body, const std::set<std::string>& known) {
  for (const auto& [key, value] : body.items())
    if (!known.count(key)) return key;
  return "";
}

// What breaks "user first, then user and assistant by turns"; "" when nothing.
std::string alternation_fault(const json& messages) {
  if (!messages.is_array() || messages.empty()) return "messages: at least one message is required";
  std::string expected = "user";
  for (const auto& message : messages) {
    const std::string role = message.value("role", "");
    if (role != expected) {
      if (&message == &messages.front()) return "messages: first message must use the \"user\" role";
      return "messages: roles must alternate between \"user\" and \"assistant\", but found multiple \"" + role +
             "\" roles in a row";
    }
    expected = role == "user" ? "assistant" : "user";
  }
  return "";
}

std::optional<Reply> completions_refusal(AIServiceKind kind, const json& body) {
  static const std::set<std::string> known{"model", "messages", "temperature", "max_tokens", "top_p", "stream",
                                           "stop", "n", "user"};
  if (const std::string member = unknown_member(body, known); !member.empty()) {
    const std::string message = "Unrecognized request argument supplied: " + member;
    return kind == AIServiceKind::azure_openai ? azure_error(message) : openai_error(400, message);
  }
  return std::nullopt;
}

}  // namespace

const char* service_name(AIServiceKind kind) {
  switch (kind) {
    case AIServiceKind::lenient: return "lenient";
    case AIServiceKind::openai: return "OpenAI";
    case AIServiceKind::azure_openai: return "Azure OpenAI";
    case AIServiceKind::anthropic: return "Anthropic";
    case AIServiceKind::strict_template: return "strict chat template";
  }
  return "?";
}

std::optional<Reply> refusal(AIServiceKind kind, const RecordedRequest& request) {
  if (kind == AIServiceKind::lenient) return std::nullopt;
  if (!request.json || !request.json->is_object()) return openai_error(400, "We could not parse the JSON body");
  const json& body = *request.json;
  const bool responses = text::ends_with(request.path, "/responses");
  const bool messages_api = text::ends_with(request.path, "/messages");

  switch (kind) {
    case AIServiceKind::openai:
      if (request.bearer_token().empty()) return openai_error(401, "You didn't provide an API key.");
      if (responses) {
        static const std::set<std::string> known{"model", "input", "temperature", "max_output_tokens",
                                                 "instructions", "stream"};
        if (const std::string member = unknown_member(body, known); !member.empty())
          return openai_error(400, "Unknown parameter: '" + member + "'.");
        for (const auto& item : body.value("input", json::array())) {
          if (item.value("role", "") != "assistant" || !item.contains("content") || !item["content"].is_array()) continue;
          for (const auto& part : item["content"])
            if (part.value("type", "") != "output_text" && part.value("type", "") != "refusal")
              return openai_error(400, "Invalid value: '" + part.value("type", "") +
                                           "'. Supported values are: 'output_text' and 'refusal'.");
        }
        return std::nullopt;
      }
      return completions_refusal(kind, body);
    case AIServiceKind::azure_openai:
      if (request.bearer_token().empty() && request.header("api-key").empty())
        return Reply::json(401, {{"error", {{"code", "401"}, {"message", "Access denied due to invalid subscription key."}}}});
      return completions_refusal(kind, body);
    case AIServiceKind::anthropic: {
      if (!messages_api) return anthropic_error(404, "Not Found");
      if (request.header("x-api-key").empty()) return anthropic_error(401, "x-api-key header is required");
      if (request.header("anthropic-version").empty())
        return anthropic_error(400, "anthropic-version: header is required");
      static const std::set<std::string> known{"model", "system", "messages", "max_tokens", "temperature",
                                               "stop_sequences", "stream", "top_p", "top_k", "metadata"};
      if (const std::string member = unknown_member(body, known); !member.empty())
        return anthropic_error(400, member + ": Extra inputs are not permitted");
      if (!body.contains("max_tokens")) return anthropic_error(400, "max_tokens: Field required");
      if (const std::string fault = alternation_fault(body.value("messages", json::array())); !fault.empty())
        return anthropic_error(400, fault);
      for (const auto& message : body["messages"])
        if (message.value("content", "").empty())
          return anthropic_error(400, "messages: text content blocks must be non-empty");
      return std::nullopt;
    }
    case AIServiceKind::strict_template: {
      // The system message may lead; the rest must alternate from the user.
      json turns = json::array();
      for (const auto& message : body.value("messages", json::array()))
        if (message.value("role", "") != "system") turns.push_back(message);
      if (!alternation_fault(turns).empty())
        return openai_error(400, "Conversation roles must alternate user/assistant/user/assistant/...");
      return std::nullopt;
    }
    case AIServiceKind::lenient:
      break;
  }
  return std::nullopt;
}

}  // namespace testsupport
