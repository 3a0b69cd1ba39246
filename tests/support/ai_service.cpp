#include "support/ai_service.h"

#include <httplib.h>

#include <stdexcept>

#include "common/text.h"

namespace testsupport {

using jsonx::json;

TestAIService::TestAIService() : server_(std::make_unique<httplib::Server>()) {
  server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, response);
  });
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_max_count(1);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test AI service cannot bind a port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::yield();
}

TestAIService::~TestAIService() { stop(); }

void TestAIService::stop() {
  release_answers();
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

std::string TestAIService::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void TestAIService::queue_text(std::string text) {
  std::lock_guard lock(mutex_);
  answers_.emplace_back(std::move(text));
}

void TestAIService::queue_reply(Reply reply) {
  std::lock_guard lock(mutex_);
  answers_.emplace_back(std::move(reply));
}

void TestAIService::set_default_text(std::string text) {
  std::lock_guard lock(mutex_);
  default_text_ = std::move(text);
}

void TestAIService::imitate(AIServiceKind service) {
  std::lock_guard lock(mutex_);
  service_ = service;
}

void TestAIService::hold_answers() {
  std::lock_guard lock(mutex_);
  holding_ = true;
}

void TestAIService::release_answers() {
  {
    std::lock_guard lock(mutex_);
    holding_ = false;
  }
  released_.notify_all();
}

std::vector<std::string> TestAIService::refusals() const {
  std::lock_guard lock(mutex_);
  return refusals_;
}

std::vector<RecordedRequest> TestAIService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t TestAIService::count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

json TestAIService::answer_body(const std::string& path, const std::string& text) {
  if (text::ends_with(path, "/responses"))
    return {{"id", "resp-1"},
            {"output", json::array({{{"type", "message"},
                                     {"content", json::array({{{"type", "output_text"}, {"text", text}}})}}})}};
  if (text::ends_with(path, "/messages"))
    return {{"id", "msg-1"}, {"content", json::array({{{"type", "text"}, {"text", text}}})}};
  return {{"id", "chat-1"},
          {"choices", json::array({{{"index", 0}, {"message", {{"role", "assistant"}, {"content", text}}}}})}};
}

void TestAIService::handle(const httplib::Request& request, httplib::Response& response) {
  RecordedRequest recorded = record_request(request);

  Reply reply;
  {
    std::unique_lock lock(mutex_);
    requests_.push_back(recorded);
    released_.wait(lock, [this] { return !holding_; });
    if (auto refused = refusal(service_, recorded)) {
      refusals_.push_back(refused->body);
      response.status = refused->status;
      response.set_content(refused->body, refused->content_type.c_str());
      return;
    }
    std::variant<std::string, Reply> answer = default_text_;
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    }
    if (auto* text = std::get_if<std::string>(&answer))
      reply = Reply::json(200, answer_body(recorded.path, *text));
    else
      reply = std::get<Reply>(answer);
  }
  response.status = reply.status;
  response.set_content(reply.body, reply.content_type.c_str());
}

}  // namespace testsupport
