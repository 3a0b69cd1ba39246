#include "http_json.h"

#include <httplib.h>

#include <charconv>

namespace devplane {

using jsonx::json;

void reply_json(httplib::Response& response, int status, const json& body) {
  response.status = status;
  response.set_header("Cache-Control", "no-store");
  response.set_content(jsonx::dump(body), "application/json");
}

void reply_detail(httplib::Response& response, int status, const std::string& detail) {
  reply_json(response, status, json{{"detail", detail}});
}

std::string bearer_token(const httplib::Request& request) {
  const std::string value = request.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  return value.rfind(prefix, 0) == 0 ? value.substr(prefix.size()) : "";
}

json body_object(const httplib::Request& request) {
  auto parsed = jsonx::parse(request.body);
  if (!parsed || !parsed->is_object()) throw Refusal(422, "the body must be a JSON object");
  return std::move(*parsed);
}

std::string required_text(const json& body, const char* name) {
  auto found = body.find(name);
  if (found == body.end() || !found->is_string()) {
    throw Refusal(422, std::string(name) + " must be text");
  }
  return found->get<std::string>();
}

std::string required_nonempty_text(const json& body, const char* name) {
  std::string value = required_text(body, name);
  if (value.empty()) throw Refusal(422, std::string(name) + " must not be empty");
  return value;
}

std::int64_t required_count(const json& body, const char* name) {
  auto found = body.find(name);
  if (found == body.end() || !found->is_number_integer() || found->get<std::int64_t>() < 0) {
    throw Refusal(422, std::string(name) + " must be an integer of at least 0");
  }
  return found->get<std::int64_t>();
}

std::int64_t query_integer(const httplib::Request& request, const char* name, std::int64_t fallback,
                           std::int64_t low, std::int64_t high) {
  if (!request.has_param(name)) return fallback;
  const std::string text = request.get_param_value(name);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    throw Refusal(422, std::string(name) + " must be an integer from " + std::to_string(low) + " to " +
                           std::to_string(high));
  }
  return value;
}

}  // namespace devplane
