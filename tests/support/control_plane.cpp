#include "support/control_plane.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

#include "common/text.h"

namespace testsupport {

namespace {

using jsonx::json;

std::string lower(std::string_view s) { return text::to_lower_ascii(s); }

}  // namespace

// --- RecordedRequest ---

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (text::iequals_ascii(key, name)) return value;
  }
  return "";
}

bool RecordedRequest::has_header(std::string_view name) const {
  for (const auto& entry : headers) {
    if (text::iequals_ascii(entry.first, name)) return true;
  }
  return false;
}

std::string RecordedRequest::bearer_token() const {
  const std::string value = header("Authorization");
  const std::string prefix = "Bearer ";
  return value.rfind(prefix, 0) == 0 ? value.substr(prefix.size()) : "";
}

// --- Reply ---

RecordedRequest record_request(const httplib::Request& request) {
  RecordedRequest recorded;
  recorded.method = request.method;
  recorded.path = request.path;
  for (const auto& [name, value] : request.headers) recorded.headers.emplace_back(name, value);
  recorded.body = request.body;
  recorded.json = jsonx::parse(request.body);
  return recorded;
}

Reply Reply::json(int status, const jsonx::json& body) {
  Reply reply;
  reply.status = status;
  reply.body = jsonx::dump(body);
  return reply;
}

Reply Reply::text(int status, std::string body, std::string content_type) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = std::move(content_type);
  return reply;
}

Reply Reply::status_only(int status) { return json(status, json::object()); }

Reply Reply::dropped() {
  Reply reply;
  reply.body = R"({"command": null, "padding": "this body is never sent whole"})";
  reply.drop_connection = true;
  return reply;
}

bool path_matches(std::string_view pattern, std::string_view path) {
  std::size_t p = 0, s = 0;
  while (p < pattern.size()) {
    if (pattern[p] == '*') {
      const std::size_t start = s;
      while (s < path.size() && path[s] != '/') ++s;
      if (s == start) return false;
      ++p;
      continue;
    }
    if (s >= path.size() || pattern[p] != path[s]) return false;
    ++p;
    ++s;
  }
  return s == path.size();
}

// --- TestControlPlane ---

TestControlPlane::TestControlPlane(bool keep_alive) : server_(std::make_unique<httplib::Server>()) {
  auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, response);
  };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Delete(".*", handler);
  // Headers and body go out as separate writes; without this the body
  // waits for the client's delayed acknowledgement (~40 ms).
  server_->set_tcp_nodelay(true);
  if (keep_alive) {
    server_->set_keep_alive_max_count(1'000'000);
  } else {
    server_->set_keep_alive_max_count(1);
  }
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test control plane cannot bind a port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::yield();
}

TestControlPlane::~TestControlPlane() { stop(); }

void TestControlPlane::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

std::string TestControlPlane::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void TestControlPlane::set_enrolment(std::string agent_id, std::string access_token) {
  std::lock_guard lock(mutex_);
  agent_id_ = std::move(agent_id);
  access_token_ = std::move(access_token);
}

std::string TestControlPlane::access_token() const {
  std::lock_guard lock(mutex_);
  return access_token_;
}

void TestControlPlane::require_registration_code(std::string code) {
  std::lock_guard lock(mutex_);
  registration_code_ = std::move(code);
}

void TestControlPlane::queue_command(const jsonx::json& command) {
  std::lock_guard lock(mutex_);
  commands_.push_back(command);
}

void TestControlPlane::queue_command(const std::string& command_id, const std::string& command_type,
                                     const jsonx::json& payload, const std::string& expires_at) {
  queue_command(json{{"command_id", command_id},
                     {"command_type", command_type},
                     {"payload", payload},
                     {"expires_at", expires_at}});
}

std::size_t TestControlPlane::queued_commands() const {
  std::lock_guard lock(mutex_);
  return commands_.size();
}

void TestControlPlane::redeliver_until_reported(bool on) {
  std::lock_guard lock(mutex_);
  redeliver_ = on;
}

void TestControlPlane::set_auto_reply(bool enabled, std::vector<std::string> contacts) {
  std::lock_guard lock(mutex_);
  auto_reply_enabled_ = enabled;
  auto_reply_contacts_ = std::move(contacts);
}

void TestControlPlane::script(const std::string& method, const std::string& path, Reply reply,
                              int times) {
  std::lock_guard lock(mutex_);
  scripted_.push_back({method, path, std::move(reply), times});
}

void TestControlPlane::set_reply(const std::string& method, const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  scripted_.push_back({method, path, std::move(reply), -1});
}

void TestControlPlane::clear_replies() {
  std::lock_guard lock(mutex_);
  scripted_.clear();
}

std::vector<RecordedRequest> TestControlPlane::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> TestControlPlane::requests_to(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> found;
  for (const auto& request : requests_) {
    if (path_matches(path, request.path)) found.push_back(request);
  }
  return found;
}

std::vector<ReceivedResult> TestControlPlane::results() const {
  std::lock_guard lock(mutex_);
  return results_;
}

void TestControlPlane::clear_recorded() {
  std::lock_guard lock(mutex_);
  requests_.clear();
  results_.clear();
}

std::optional<Reply> TestControlPlane::scripted_reply(const std::string& method,
                                                      const std::string& path) {
  // One-shot replies first, in the order scripted; then a standing one.
  for (auto it = scripted_.begin(); it != scripted_.end(); ++it) {
    if (it->remaining > 0 && it->method == method && path_matches(it->path, path)) {
      Reply reply = it->reply;
      if (--it->remaining == 0) scripted_.erase(it);
      return reply;
    }
  }
  for (const auto& entry : scripted_) {
    if (entry.remaining < 0 && entry.method == method && path_matches(entry.path, path)) {
      return entry.reply;
    }
  }
  return std::nullopt;
}

Reply TestControlPlane::default_reply(const RecordedRequest& request) {
  if (request.method == "POST" && request.path == REGISTER) {
    const json body = request.json.value_or(json());
    const auto code = body.is_object() && body.contains("registration_code") &&
                              body["registration_code"].is_string()
                          ? body["registration_code"].get<std::string>()
                          : std::string();
    if (code.empty() || (registration_code_ && code != *registration_code_)) {
      return Reply::json(400, json{{"detail", "invalid registration code"}});
    }
    return Reply::json(200, json{{"agent_id", agent_id_}, {"access_token", access_token_}});
  }
  if (request.bearer_token() != access_token_) {
    return Reply::json(401, json{{"detail", "invalid token"}});
  }
  if (request.method == "POST" && request.path == CLAIM) {
    if (commands_.empty()) return Reply::json(200, json{{"command", nullptr}});
    json command = commands_.front();
    if (!redeliver_) commands_.pop_front();
    return Reply::json(200, json{{"command", command}});
  }
  if (request.method == "GET" && request.path == AUTO_REPLY) {
    return Reply::json(200, json{{"enabled", auto_reply_enabled_}, {"contacts", auto_reply_contacts_}});
  }
  if (request.method == "POST" &&
      (request.path == HEARTBEAT || path_matches(RESULT, request.path) ||
       request.path == INCOMING_MESSAGES || request.path == NEW_FRIENDS ||
       request.path == FIRST_FRIEND_REQUESTS)) {
    return Reply::json(200, json{{"ok", true}});
  }
  return Reply::json(404, json{{"detail", "not found"}});
}

bool TestControlPlane::wait_real(double seconds) {
  std::unique_lock lock(mutex_);
  return !stopping_cv_.wait_for(lock, std::chrono::duration<double>(seconds),
                                [this] { return stopping_; });
}

void TestControlPlane::handle(const httplib::Request& request, httplib::Response& response) {
  RecordedRequest recorded = record_request(request);

  Reply reply;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(recorded);
    auto scripted = scripted_reply(recorded.method, recorded.path);
    reply = scripted ? *scripted : default_reply(recorded);
    if (reply.status >= 200 && reply.status <= 299 && recorded.method == "POST" &&
        path_matches(RESULT, recorded.path) && !reply.drop_connection) {
      // The command id is the one segment the pattern leaves open.
      const std::string prefix = "/api/agents/me/commands/";
      const std::string id = recorded.path.substr(
          prefix.size(), recorded.path.size() - prefix.size() - std::string("/result").size());
      const json body = recorded.json.value_or(json::object());
      results_.push_back({id, body.value("status", std::string()), body.value("result", json())});
      if (redeliver_) {
        std::erase_if(commands_, [&](const json& command) { return command.value("command_id", "") == id; });
      }
    }
  }

  if (reply.delay_seconds > 0 && !wait_real(reply.delay_seconds)) return;
  response.status = reply.status;
  if (reply.drop_connection) {
    const std::size_t length = reply.body.size() + 1024;
    response.set_content_provider(
        length, reply.content_type,
        [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
    return;
  }
  response.set_content(reply.body, reply.content_type.c_str());
}

}  // namespace testsupport
