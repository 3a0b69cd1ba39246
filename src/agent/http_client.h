#pragma once
// The worker's one HTTP client (the platform's HTTP session), living as long as its loop so the
// connection to the control plane is reused. Requests carry JSON bodies and
// an optional bearer token; the token never appears in a message.
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/http_session.h"

namespace agent {

// The control plane could not be reached, did not answer in time, or
// answered with a status that is no success. Ends only the current pass.
class ControlPlaneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A 4xx answer that asking again will not change (anything but 401, 403,
// 408, 409 and 429): the control plane refuses the request itself, for
// example a result of a command it no longer knows. Callers that can drop
// such a request catch it; everywhere else it is a ControlPlaneError.
class ControlPlaneRejection : public ControlPlaneError {
 public:
  ControlPlaneRejection(const std::string& what, std::string answer)
      : ControlPlaneError(what), answer_(std::move(answer)) {}
  // The reply's `detail`, or its text, shortened; may be empty.
  const std::string& answer() const { return answer_; }
  // The failure with the answer, for the log.
  std::string description() const { return answer_.empty() ? what() : std::string(what()) + ": " + answer_; }

 private:
  std::string answer_;
};

// The control plane answered, but not with what the worker relies on (a
// reply that is not JSON). Not retried within the pass's command steps: it
// ends the worker.
class ProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  bool success() const { return status >= 200 && status <= 299; }
};

inline constexpr double CONTROL_PLANE_TIMEOUT_SECONDS = 15.0;
// Replies are small JSON objects; the largest, a claimed command, carries a
// payload that control planes keep under a megabyte. A longer reply is a
// transport failure, read no further.
inline constexpr std::size_t CONTROL_PLANE_MAX_REPLY_BYTES = 2 * 1024 * 1024;

class HttpClient {
 public:
  explicit HttpClient(double timeout_seconds = CONTROL_PLANE_TIMEOUT_SECONDS);
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  ~HttpClient();

  // POST with a JSON body, or with none when `json_body` is absent. Throws
  // ControlPlaneError on a transport failure, a time-out (the whole exchange
  // within the time limit) or a reply past CONTROL_PLANE_MAX_REPLY_BYTES;
  // any status comes back as a response.
  HttpResponse post(const std::string& url, const std::optional<std::string>& bearer_token,
                    const std::optional<std::string>& json_body);
  HttpResponse get(const std::string& url, const std::optional<std::string>& bearer_token);

 private:
  HttpResponse perform(const char* method, const std::string& url,
                       const std::optional<std::string>& bearer_token,
                       const std::optional<std::string>& json_body);
  std::unique_ptr<platform::HttpSession> session_;
  long timeout_ms_;
};

// Percent-encodes `segment` for use as one path segment; only letters,
// digits, '-' and '_' stay as they are, so no id can add a segment or a dot
// segment to the path.
std::string escape_path_segment(const std::string& segment);

}  // namespace agent
