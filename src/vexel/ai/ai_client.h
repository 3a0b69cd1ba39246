#pragma once
// A client for one AI chat service in one of three dialects: chat
// completions, responses, or anthropic messages. Each chat() is one
// independent request; the client keeps no state besides its settings.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "platform/http_session.h"
#include "vexel/ai/ai_config.h"
#include "vexel/utils/stop_event.h"

namespace vexel {

// "response" is taken as "responses"; anything but the three dialects
// throws std::invalid_argument.
std::string _normalize_api_format(const std::string& api_format);
// Everything from the first "/" after "://"; "" without one.
std::string _get_url_path(const std::string& url);
// The request URL for a base URL in a dialect; an empty or blank base URL
// throws std::invalid_argument.
std::string _build_endpoint(const std::string& base_url, const std::string& api_format);
// Surrounding white space, then quote characters at both ends, removed.
std::string _sanitize_output(const std::string& text);

class AIClient {
 public:
  explicit AIClient(AIConfig config);

  const AIConfig& config() const { return config_; }
  const std::string& api_format() const { return api_format_; }
  const std::string& endpoint() const { return endpoint_; }

  // Sends the conversation with `system_prompt` (the configured one when
  // empty) and returns the sanitised reply, which may be empty. Throws
  // std::runtime_error for a failed request or an unreadable answer. Once
  // `stop` is set the request is given up (where the HTTP backend can end
  // an exchange early) and the call throws.
  std::string chat(const std::vector<ChatMessage>& messages, const std::string& system_prompt = "",
                   const StopEvent* stop = nullptr) const;

  jsonx::ordered_json _build_request(const std::vector<ChatMessage>& messages,
                                     const std::string& system_prompt) const;
  std::vector<std::pair<std::string, std::string>> _build_headers() const;
  // "" when the answer holds no text; throws for another shape.
  std::string _extract_text(const jsonx::json& response) const;
  std::string _format_http_error(long status, const std::string& body) const;
  // A failure before any answer: host name resolution, or anything else.
  std::runtime_error _network_error(const platform::HttpTransportError& e) const;

 private:
  // The text with the API key blotted out, for messages built from what
  // the service sent back.
  std::string without_key(std::string text) const;

  AIConfig config_;
  std::string api_format_;
  std::string endpoint_;
};

}  // namespace vexel
