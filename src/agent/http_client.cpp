#include "agent/http_client.h"

#include <cmath>

#include "agent/version.h"
#include "platform/http_session.h"

namespace agent {

HttpClient::HttpClient(double timeout_seconds) : timeout_ms_(std::lround(timeout_seconds * 1000.0)) {
  try {
    session_ = platform::make_http_session("kesu-agent/" KESU_AGENT_VERSION);
  } catch (const platform::HttpTransportError& e) {
    throw ControlPlaneError(e.what());
  }
}

HttpClient::~HttpClient() = default;

HttpResponse HttpClient::post(const std::string& url, const std::optional<std::string>& bearer_token,
                              const std::optional<std::string>& json_body) {
  return perform("POST", url, bearer_token, json_body);
}

HttpResponse HttpClient::get(const std::string& url, const std::optional<std::string>& bearer_token) {
  return perform("GET", url, bearer_token, std::nullopt);
}

HttpResponse HttpClient::perform(const char* method, const std::string& url,
                                 const std::optional<std::string>& bearer_token,
                                 const std::optional<std::string>& json_body) {
  platform::HttpRequest request{method, url, {"Accept: application/json"}, json_body,
                                {timeout_ms_, 0, CONTROL_PLANE_MAX_REPLY_BYTES}};
  if (json_body) request.headers.push_back("Content-Type: application/json");
  if (bearer_token) request.headers.push_back("Authorization: Bearer " + *bearer_token);
  try {
    platform::HttpReply reply = session_->perform(request);
    return HttpResponse{reply.status, std::move(reply.body)};
  } catch (const platform::HttpTransportError& e) {
    throw ControlPlaneError(std::string(e.what()) + " (" + method + " " + url + ")");
  }
}

std::string escape_path_segment(const std::string& segment) {
  static const char* HEX = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : segment) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 0x0F];
    }
  }
  return out;
}

}  // namespace agent
