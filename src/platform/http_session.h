#pragma once
// One HTTP connection pool for callers that speak to a server over HTTP(S):
// the worker's control plane and the library's AI services. libcurl on
// POSIX, WinHTTP on Windows (the user's certificate store and proxy
// settings). TLS peers are always verified. Callers build their own headers
// and messages; this only moves bytes and reports transport failures.
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// No response arrived: the host did not resolve, the connection failed or
// was cut, a time limit ran out, TLS failed. The text is the transport's
// own description and never holds a header value.
class HttpTransportError : public std::runtime_error {
 public:
  explicit HttpTransportError(const std::string& what, bool name_resolution = false)
      : std::runtime_error(what), name_resolution_(name_resolution) {}
  // The host name (or proxy name) could not be resolved.
  bool name_resolution() const { return name_resolution_; }

 private:
  bool name_resolution_;
};

struct HttpLimits {
  // The whole exchange; 0 for none.
  long total_ms = 0;
  // Establishing the connection, and each wait for data (no byte for this
  // long ends the exchange); 0 for none.
  long connect_and_idle_ms = 0;
};

struct HttpRequest {
  std::string method;  // "GET" or "POST"; a POST without body sends an empty one
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::optional<std::string> body;
  HttpLimits limits;
  // When given, the exchange ends with HttpTransportError within about a
  // second of the flag turning true (libcurl; WinHTTP ends it only at its
  // time limits). The flag must outlive the call.
  const std::atomic<bool>* cancel = nullptr;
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

// `user_agent` names the program ("" sends none).
std::unique_ptr<HttpSession> make_http_session(const std::string& user_agent);

}  // namespace platform
