#pragma once
// One HTTP client connection cache (libcurl) for callers that speak to a
// server over HTTP(S): the worker's control plane and the library's AI
// services. Callers build their own headers and messages; this only moves
// bytes and reports transport failures.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

struct HttpReply {
  long status = 0;
  std::string body;
};

// No response arrived: the host did not resolve, the connection failed or
// was cut, a time limit ran out, TLS failed. The text is the transport's
// own description and never holds a header value.
class HttpTransportError : public std::runtime_error {
 public:
  HttpTransportError(const std::string& what, bool name_resolution)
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

class HttpSession {
 public:
  HttpSession();
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // `method` is "GET" or "POST"; `headers` are whole lines ("Name: value").
  // A POST without body sends an empty one. Any status comes back as a reply.
  HttpReply perform(const std::string& method, const std::string& url,
                    const std::vector<std::string>& headers, const std::optional<std::string>& body,
                    const HttpLimits& limits);

 private:
  void* curl_;  // CURL*
};

}  // namespace platform
