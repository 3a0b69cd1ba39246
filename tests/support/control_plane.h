#pragma once
// An in-process control plane for tests: an HTTP server on 127.0.0.1 with
// an ephemeral port that answers the agent protocol with simple defaults
// and can be scripted per endpoint. Every request is recorded.
//
//   TestControlPlane cp;
//   cp.queue_command("c1", "health_check");
//   cp.script("POST", TestControlPlane::HEARTBEAT, Reply::status_only(503));
//   ... run the worker against cp.base_url() ...
//   EXPECT_EQ(cp.results().at(0).status, "succeeded");
//
// Defaults: register hands out the configured agent id and token; every
// other endpoint wants that token as bearer (401 otherwise); claim hands
// out the queued commands in order, then {"command": null}; results and
// events are accepted; auto-reply answers the configured setting.
// Thread-safe: the server runs on its own threads.
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/json.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace testsupport {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<jsonx::json> json;  // the body, when it parses as JSON

  // Value of a header (name compared without case); "" when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
  // The token of "Authorization: Bearer <token>"; "" when there is none.
  std::string bearer_token() const;
};

// The request as received, its body parsed when it is JSON.
RecordedRequest record_request(const httplib::Request& request);

// A scripted answer.
struct Reply {
  int status = 200;
  std::string body = "{}";
  std::string content_type = "application/json";
  // Real time before answering; only for exercising client time limits, so
  // keep it well under a second.
  double delay_seconds = 0.0;
  // Sends the headers and then closes the connection mid-body.
  bool drop_connection = false;

  static Reply json(int status, const jsonx::json& body);
  static Reply text(int status, std::string body, std::string content_type = "text/plain");
  static Reply status_only(int status);
  static Reply dropped();
  Reply& after(double seconds) {
    delay_seconds = seconds;
    return *this;
  }
};

// A result the control plane accepted.
struct ReceivedResult {
  std::string command_id;
  std::string status;
  jsonx::json result;
};

class TestControlPlane {
 public:
  static constexpr const char* REGISTER = "/api/agents/register";
  static constexpr const char* HEARTBEAT = "/api/agents/me/heartbeat";
  static constexpr const char* CLAIM = "/api/agents/me/commands/claim";
  // Pattern of the result path: "*" stands for one path segment.
  static constexpr const char* RESULT = "/api/agents/me/commands/*/result";
  static constexpr const char* AUTO_REPLY = "/api/agents/me/auto-reply";
  static constexpr const char* INCOMING_MESSAGES = "/api/agents/me/incoming-messages";
  static constexpr const char* NEW_FRIENDS = "/api/agents/me/new-friends";
  static constexpr const char* FIRST_FRIEND_REQUESTS = "/api/agents/me/first-friend-requests";

  // By default each connection carries one request, so stop() never waits
  // for an idle kept-alive connection; `keep_alive` serves a client's
  // connection for as long as it stays open, as a real server would.
  explicit TestControlPlane(bool keep_alive = false);
  ~TestControlPlane();
  TestControlPlane(const TestControlPlane&) = delete;
  TestControlPlane& operator=(const TestControlPlane&) = delete;

  // "http://127.0.0.1:<port>", without a trailing slash.
  std::string base_url() const;
  int port() const { return port_; }
  // Stops serving: from now on connections are refused. Also done by the
  // destructor.
  void stop();

  // --- default behaviour ---
  void set_enrolment(std::string agent_id, std::string access_token);
  std::string access_token() const;
  // Register accepts only this code (default: any non-empty code).
  void require_registration_code(std::string code);
  // Commands handed out by claim, in order.
  void queue_command(const jsonx::json& command);
  void queue_command(const std::string& command_id, const std::string& command_type,
                     const jsonx::json& payload = jsonx::json::object(),
                     const std::string& expires_at = "2099-01-01T00:00:00Z");
  std::size_t queued_commands() const;
  // As a control plane that leases commands: claim hands out the oldest
  // queued command whose result has not arrived yet, again on every claim,
  // and a command leaves the queue only when its result is accepted. An
  // agent that dies between the claim and storing the command thus gets it
  // again.
  void redeliver_until_reported(bool on);
  void set_auto_reply(bool enabled, std::vector<std::string> contacts = {});

  // --- scripting ---
  // The next `times` requests to `method path` get `reply`; one-shot replies
  // are used in the order scripted, before any standing reply.
  void script(const std::string& method, const std::string& path, Reply reply, int times = 1);
  // Every request to `method path` gets `reply` until cleared.
  void set_reply(const std::string& method, const std::string& path, Reply reply);
  void clear_replies();

  // --- what was received ---
  std::vector<RecordedRequest> requests() const;
  // Requests whose path matches `path` (which may hold "*").
  std::vector<RecordedRequest> requests_to(const std::string& path) const;
  std::size_t count(const std::string& path) const { return requests_to(path).size(); }
  // Results accepted, in the order they arrived.
  std::vector<ReceivedResult> results() const;
  void clear_recorded();

 private:
  struct Scripted {
    std::string method;
    std::string path;
    Reply reply;
    int remaining;  // < 0: standing
  };

  void handle(const httplib::Request& request, httplib::Response& response);
  std::optional<Reply> scripted_reply(const std::string& method, const std::string& path);
  Reply default_reply(const RecordedRequest& request);
  bool wait_real(double seconds);  // false when stopping

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  std::string agent_id_ = "agent-1";
  std::string access_token_ = "token-1";
  std::optional<std::string> registration_code_;
  std::deque<jsonx::json> commands_;
  bool redeliver_ = false;
  bool auto_reply_enabled_ = false;
  std::vector<std::string> auto_reply_contacts_;
  std::vector<Scripted> scripted_;
  std::vector<RecordedRequest> requests_;
  std::vector<ReceivedResult> results_;
};

// True when `path` matches `pattern`, where "*" matches one path segment.
bool path_matches(std::string_view pattern, std::string_view path);

}  // namespace testsupport
