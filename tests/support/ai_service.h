#pragma once
// An in-process AI chat service for tests: an HTTP server on 127.0.0.1 with
// an ephemeral port speaking chat completions ("/completions"), responses
// ("/responses") and anthropic messages ("/messages"), chosen by the end of
// the request path. Scripted texts are answered in the request's dialect;
// scripted raw replies (errors, odd shapes) go out as they are; every
// request is recorded. It can check requests as one of the common services
// does and refuse them as that service would (support/ai_service_refusals.h),
// and hold its answers back like a slow service.
//
//   TestAIService ai;
//   ai.queue_text("hello");
//   ai.queue_reply(Reply::json(401, {{"error", "invalid api key"}}));
//   ... point an AIClient at ai.base_url() ...
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "support/ai_service_refusals.h"
#include "support/control_plane.h"

namespace testsupport {

class TestAIService {
 public:
  TestAIService();
  ~TestAIService();
  TestAIService(const TestAIService&) = delete;
  TestAIService& operator=(const TestAIService&) = delete;

  // "http://127.0.0.1:<port>".
  std::string base_url() const;
  void stop();

  // Answers in order, one per request; when none is left, the default text.
  void queue_text(std::string text);
  void queue_reply(Reply reply);
  void set_default_text(std::string text);
  // Requests that service would refuse are refused as it would.
  void imitate(AIServiceKind service);
  // Answers wait until release_answers() (or the end of the service).
  void hold_answers();
  void release_answers();

  std::vector<RecordedRequest> requests() const;
  std::size_t count() const;
  // The bodies of the refusals sent for the imitated service.
  std::vector<std::string> refusals() const;

  // The body of a reply carrying `text` in the dialect of `path`.
  static jsonx::json answer_body(const std::string& path, const std::string& text);

 private:
  void handle(const httplib::Request& request, httplib::Response& response);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::deque<std::variant<std::string, Reply>> answers_;
  std::string default_text_ = "好的";
  std::vector<RecordedRequest> requests_;
  AIServiceKind service_ = AIServiceKind::lenient;
  std::vector<std::string> refusals_;
  std::condition_variable released_;
  bool holding_ = false;
};

}  // namespace testsupport
