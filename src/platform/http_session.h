#pragma once
// One HTTP connection pool for JSON requests: libcurl on POSIX, WinHTTP on
// Windows (the user's certificate store and proxy settings). TLS peers are
// always verified.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// The peer could not be reached or did not answer in time. The message
// names the method and URL, never a header.
class HttpTransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HttpRequest {
  std::string method;  // "GET" or "POST"
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::optional<std::string> body;
};

struct HttpReply {
  long status = 0;
  std::string body;
};

class HttpSession {
 public:
  virtual ~HttpSession() = default;
  // Any status comes back as a reply; throws HttpTransportError otherwise.
  virtual HttpReply perform(const HttpRequest& request) = 0;
};

// `user_agent` names the program; `timeout_ms` bounds each whole request.
std::unique_ptr<HttpSession> make_http_session(const std::string& user_agent, long timeout_ms);

}  // namespace platform
