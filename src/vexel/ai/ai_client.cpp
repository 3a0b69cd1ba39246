#include "vexel/ai/ai_client.h"

#include <cmath>
#include <stdexcept>

#include "common/text.h"
#include "platform/http_session.h"

namespace vexel {

namespace {

constexpr const char* USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/133.0.0.0 Safari/537.36";

bool ends_with(const std::string& s, const std::string& suffix) { return text::ends_with(s, suffix); }

bool contains_any(const std::string& haystack, std::initializer_list<const char*> needles) {
  for (const char* needle : needles)
    if (haystack.find(needle) != std::string::npos) return true;
  return false;
}

jsonx::ordered_json content_part(const std::string& role, const char* type, const std::string& content) {
  return {{"role", role}, {"content", jsonx::ordered_json::array({{{"type", type}, {"text", content}}})}};
}

// A list member that may be missing or null (then empty); another type is
// an answer of the wrong shape.
const jsonx::json& list_member(const jsonx::json& object, const char* key) {
  static const jsonx::json EMPTY = jsonx::json::array();
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return EMPTY;
  if (!it->is_array()) throw std::runtime_error(std::string("AI 接口返回格式错误: ") + key);
  return *it;
}

std::string text_member(const jsonx::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return "";
  return it->get<std::string>();
}

}  // namespace

std::string _normalize_api_format(const std::string& api_format) {
  if (api_format == "response") return "responses";
  if (api_format == "completions" || api_format == "responses" || api_format == "anthropic") return api_format;
  throw std::invalid_argument("api_format must be one of: completions, responses, anthropic");
}

std::string _get_url_path(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t slash = url.find('/', from);
  return slash == std::string::npos ? "" : url.substr(slash);
}

std::string _build_endpoint(const std::string& base_url, const std::string& api_format) {
  std::string url = text::trim(base_url);
  if (url.empty()) throw std::invalid_argument("base_url must not be empty");
  const std::string lower = text::to_lower_ascii(url);
  if (!text::starts_with(lower, "http://") && !text::starts_with(lower, "https://")) url = "https://" + url;
  while (!url.empty() && url.back() == '/') url.pop_back();

  const std::string path = _get_url_path(url);
  std::string full_suffix, v1_suffix;
  if (api_format == "completions") {
    full_suffix = "/completions";
    v1_suffix = "/chat/completions";
  } else if (api_format == "responses") {
    full_suffix = v1_suffix = "/responses";
  } else {
    full_suffix = v1_suffix = "/messages";
  }
  if (ends_with(path, full_suffix)) return url;
  if (ends_with(path, "/v1")) return url + v1_suffix;
  return url + "/v1" + v1_suffix;
}

std::string _sanitize_output(const std::string& raw) {
  std::string out = text::trim(raw);
  const auto is_quote = [](char c) { return c == '"' || c == '\''; };
  std::size_t begin = 0, end = out.size();
  while (begin < end && is_quote(out[begin])) ++begin;
  while (end > begin && is_quote(out[end - 1])) --end;
  return out.substr(begin, end - begin);
}

AIClient::AIClient(AIConfig config)
    : config_(std::move(config)),
      api_format_(_normalize_api_format(config_.api_format)),
      endpoint_(_build_endpoint(config_.base_url, api_format_)) {}

jsonx::ordered_json AIClient::_build_request(const std::vector<ChatMessage>& messages,
                                             const std::string& system_prompt) const {
  using jsonx::ordered_json;
  const auto conversation = [&] {
    ordered_json list = ordered_json::array();
    for (const auto& m : messages) list.push_back({{"role", m.role}, {"content", m.content}});
    return list;
  };
  ordered_json body;
  body["model"] = config_.model;
  if (api_format_ == "completions") {
    ordered_json list = ordered_json::array({{{"role", "system"}, {"content", system_prompt}}});
    for (auto& m : conversation()) list.push_back(m);
    body["messages"] = list;
    body["temperature"] = config_.temperature;
    body["max_tokens"] = config_.max_tokens;
    if (config_.enable_thinking) body["enable_thinking"] = *config_.enable_thinking;
  } else if (api_format_ == "responses") {
    ordered_json input = ordered_json::array({content_part("system", "input_text", system_prompt)});
    // The service's own earlier answers go back as its output text: an
    // assistant turn of input text is refused.
    for (const auto& m : messages)
      input.push_back(content_part(m.role, m.role == "assistant" ? "output_text" : "input_text", m.content));
    body["input"] = input;
    body["temperature"] = config_.temperature;
    body["max_output_tokens"] = config_.max_tokens;
  } else {
    body["system"] = system_prompt;
    body["messages"] = conversation();
    body["max_tokens"] = config_.max_tokens;
    body["temperature"] = config_.temperature;
  }
  return body;
}

std::vector<std::pair<std::string, std::string>> AIClient::_build_headers() const {
  std::vector<std::pair<std::string, std::string>> headers = {
      {"Content-Type", "application/json"},
      {"Accept", "application/json"},
      {"Cache-Control", "no-cache"},
      {"User-Agent", USER_AGENT},
  };
  if (api_format_ == "anthropic") {
    headers.emplace_back("x-api-key", config_.api_key);
    headers.emplace_back("anthropic-version", "2023-06-01");
  } else {
    headers.emplace_back("Authorization", "Bearer " + config_.api_key);
  }
  return headers;
}

std::string AIClient::_extract_text(const jsonx::json& response) const {
  if (!response.is_object()) throw std::runtime_error("AI 接口返回格式错误: 不是 JSON 对象");
  if (api_format_ == "completions") {
    auto choices = response.find("choices");
    if (choices == response.end() || choices->is_null()) return "";
    const auto& first = choices->at(0);  // an empty list is an answer of the wrong shape
    auto message = first.find("message");
    if (message == first.end() || message->is_null()) return "";
    return text_member(*message, "content");
  }
  if (api_format_ == "responses") {
    const std::string direct = text_member(response, "output_text");
    if (!direct.empty()) return direct;
    for (const auto& entry : list_member(response, "output"))
      for (const auto& part : list_member(entry, "content"))
        if (text_member(part, "type") == "output_text") {
          const std::string t = text_member(part, "text");
          if (!t.empty()) return t;
        }
    return "";
  }
  std::string joined;
  bool first = true;
  for (const auto& part : list_member(response, "content")) {
    if (text_member(part, "type") != "text") continue;
    const std::string t = text_member(part, "text");
    if (t.empty()) continue;
    if (!first) joined += '\n';
    joined += t;
    first = false;
  }
  return joined;
}

std::string AIClient::without_key(std::string text) const {
  const std::string& key = config_.api_key;
  if (key.empty()) return text;
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 3))
    text.replace(at, key.size(), "***");
  return text;
}

std::string AIClient::_format_http_error(long status, const std::string& raw_body) const {
  const std::string body = without_key(text::sanitize_utf8(raw_body));
  const std::string lower = text::to_lower_ascii(body);
  const std::string tail = "HTTP " + std::to_string(status) + ": " + body;
  if ((status == 401 || status == 403) &&
      contains_any(lower, {"api key", "apikey", "auth", "unauthorized", "permission"}))
    return "AI 认证失败，请检查 api_key。" + tail;
  if (status == 404) return "AI endpoint 不存在，请检查 base_url 或 api_format。URL=" + endpoint_ + " " + tail;
  if (lower.find("model") != std::string::npos &&
      contains_any(lower, {"not found", "invalid", "not exist", "unsupported"}))
    return "AI 模型不可用，请检查 model。" + tail;
  return "AI HTTP 请求失败。URL=" + endpoint_ + " " + tail;
}

std::runtime_error AIClient::_network_error(const platform::HttpTransportError& e) const {
  if (e.name_resolution())
    return std::runtime_error("AI 接口域名解析失败，请检查网络、DNS、代理或 base_url: " + config_.base_url);
  return std::runtime_error(std::string("AI 接口网络请求失败: ") + without_key(e.what()));
}

std::string AIClient::chat(const std::vector<ChatMessage>& messages, const std::string& system_prompt,
                           const StopEvent* stop) const {
  if (stop && stop->is_set()) throw std::runtime_error("AI 请求已取消");
  const std::string prompt = system_prompt.empty() ? config_.system_prompt : system_prompt;
  const std::string body = jsonx::dump(_build_request(messages, prompt));
  std::vector<std::string> header_lines;
  for (const auto& [name, value] : _build_headers()) header_lines.push_back(name + ": " + value);

  const long timeout_ms = std::lround(config_.timeout * 1000.0);
  platform::HttpRequest request{"POST", endpoint_, std::move(header_lines), body, platform::HttpLimits{0, timeout_ms}};
  if (stop) request.cancel = &stop->flag();
  platform::HttpReply reply;
  try {
    reply = platform::make_http_session("")->perform(request);
  } catch (const platform::HttpTransportError& e) {
    if (stop && stop->is_set()) throw std::runtime_error("AI 请求已取消");
    throw _network_error(e);
  }
  if (reply.status >= 400) throw std::runtime_error(_format_http_error(reply.status, reply.body));

  if (!text::is_valid_utf8(reply.body)) throw std::runtime_error("AI 接口返回的内容不是 UTF-8");
  const auto response = jsonx::parse(reply.body);
  if (!response) throw std::runtime_error("AI 接口返回的内容不是 JSON: " + without_key(reply.body));
  std::string extracted;
  try {
    extracted = _extract_text(*response);
  } catch (const jsonx::json::exception& e) {
    throw std::runtime_error(std::string("AI 接口返回格式错误: ") + e.what());
  }
  if (extracted.empty()) {
    // The answer as it came, in its own member order.
    const auto as_sent = jsonx::parse_ordered(reply.body);
    throw std::runtime_error("AI 接口返回为空: " + without_key(jsonx::dump(*as_sent)));
  }
  return _sanitize_output(extracted);
}

}  // namespace vexel
