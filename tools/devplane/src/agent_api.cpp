#include "agent_api.h"

#include <httplib.h>

#include <algorithm>

#include "agents.h"
#include "command_queue.h"
#include "event_log.h"
#include "route_guard.h"

namespace devplane {

namespace {

using jsonx::json;

constexpr std::size_t kFingerprintDigits = 64;
constexpr const char* kSessionPrefix = "session_item_";

// A handler for a bearer-authenticated agent endpoint.
template <typename Handler>
httplib::Server::Handler for_agent(Store& store, Handler handler) {
  return guarded([&store, handler = std::move(handler)](const httplib::Request& request,
                                                        httplib::Response& response) {
    const auto agent_id = authenticate_agent(store, bearer_token(request));
    if (!agent_id) throw Refusal(401, "invalid token");
    handler(*agent_id, request, response);
  });
}

std::string session_automation_id(const json& body) {
  std::string id = required_text(body, "session_automation_id");
  if (id.rfind(kSessionPrefix, 0) != 0) throw Refusal(422, "session_automation_id must start with session_item_");
  return id;
}

bool is_fingerprint(const std::string& text) {
  return text.size() == kFingerprintDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Records the event and answers with `answer`: 200 for an event taken in,
// 409 for one the agent's settings refuse.
void answer_event(Store& store, const std::string& agent_id, const char* kind, const json& body, int answer,
                  httplib::Response& response) {
  const RecordedEvent recorded = record_event(store, agent_id, kind, body.at("event_key").get<std::string>(), body, answer);
  if (answer == 409) {
    reply_json(response, 409, json{{"detail", "refused by this agent's settings"}, {"sequence", recorded.sequence}});
  } else {
    reply_json(response, 200, json{{"sequence", recorded.sequence}, {"repeat", recorded.repeat}});
  }
}

void enrol(Store& store, const httplib::Request& request, httplib::Response& response) {
  const json body = body_object(request);
  const std::string code = required_nonempty_text(body, "registration_code");
  const std::string name = required_text(body, "agent_name");
  const std::string version = required_text(body, "version");
  const auto enrolment = enrol_agent(store, code, name, version);
  if (!enrolment) throw Refusal(403, "registration code is unknown, used or expired");
  reply_json(response, 200, json{{"agent_id", enrolment->agent_id}, {"access_token", enrolment->access_token}});
}

void heartbeat(Store& store, const std::string& agent_id, const httplib::Request& request,
               httplib::Response& response) {
  const json body = body_object(request);
  const std::string version = required_text(body, "version");
  const std::string status = required_text(body, "worker_status");
  auto error_code = body.find("error_code");
  if (error_code == body.end() || !(error_code->is_null() || error_code->is_string())) {
    throw Refusal(422, "error_code must be text or null");
  }
  record_heartbeat(store, agent_id, version, status, error_code->is_null() ? "" : error_code->get<std::string>());
  reply_json(response, 200, json{{"ok", true}});
}

void result(Store& store, const std::string& agent_id, const httplib::Request& request,
            httplib::Response& response) {
  const json body = body_object(request);
  auto value = body.find("result");
  if (value == body.end() || !value->is_object()) throw Refusal(422, "result must be a JSON object");
  switch (close_command(store, agent_id, request.matches[1].str(), required_text(body, "status"), *value)) {
    case CloseOutcome::closed:
    case CloseOutcome::already_closed:  // the agent repeats a result whose answer it missed
      reply_json(response, 200, json{{"ok", true}});
      return;
    case CloseOutcome::not_claimed:
      throw Refusal(409, "the command was not handed out to this agent");
    case CloseOutcome::unknown:
      throw Refusal(404, "no such command for this agent");
  }
}

void incoming_message(Store& store, const std::string& agent_id, const httplib::Request& request,
                      httplib::Response& response) {
  const json body = body_object(request);
  const std::string target = required_text(body, "target");
  session_automation_id(body);
  required_count(body, "session_occurrence");
  required_text(body, "preview");
  required_nonempty_text(body, "event_key");
  // A message from a contact that is not (or no longer) configured is
  // skipped, as is every message while automatic reply is off.
  const AgentSettings settings = agent_settings(store, agent_id).value_or(AgentSettings{});
  const auto& contacts = settings.auto_reply_contacts;
  const bool wanted = settings.auto_reply_enabled && std::find(contacts.begin(), contacts.end(), target) != contacts.end();
  answer_event(store, agent_id, "incoming_message", body, wanted ? 200 : 409, response);
}

void new_friend(Store& store, const std::string& agent_id, const httplib::Request& request,
                httplib::Response& response) {
  const json body = body_object(request);
  required_text(body, "name");
  session_automation_id(body);
  required_count(body, "session_occurrence");
  required_nonempty_text(body, "event_key");
  const bool welcome = agent_settings(store, agent_id).value_or(AgentSettings{}).welcome_automation;
  answer_event(store, agent_id, "new_friend", body, welcome ? 200 : 409, response);
}

void first_friend_request(Store& store, const std::string& agent_id, const httplib::Request& request,
                          httplib::Response& response) {
  const json body = body_object(request);
  if (!is_fingerprint(required_text(body, "request_fingerprint"))) {
    throw Refusal(422, "request_fingerprint must be 64 lowercase hexadecimal digits");
  }
  required_nonempty_text(body, "event_key");
  const bool welcome = agent_settings(store, agent_id).value_or(AgentSettings{}).welcome_automation;
  answer_event(store, agent_id, "first_friend_request", body, welcome ? 200 : 409, response);
}

}  // namespace

void install_agent_api(httplib::Server& server, Store& store) {
  server.Post("/api/agents/register", guarded([&store](const httplib::Request& request, httplib::Response& response) {
                enrol(store, request, response);
              }));
  using Handler = void (*)(Store&, const std::string&, const httplib::Request&, httplib::Response&);
  auto post = [&](const char* path, Handler handler) {
    server.Post(path, for_agent(store, [&store, handler](const std::string& agent_id, const httplib::Request& request,
                                                         httplib::Response& response) {
                  handler(store, agent_id, request, response);
                }));
  };
  post("/api/agents/me/heartbeat", heartbeat);
  post("/api/agents/me/commands/([^/]+)/result", result);
  post("/api/agents/me/incoming-messages", incoming_message);
  post("/api/agents/me/new-friends", new_friend);
  post("/api/agents/me/first-friend-requests", first_friend_request);
  server.Post("/api/agents/me/commands/claim",
              for_agent(store, [&store](const std::string& agent_id, const httplib::Request&, httplib::Response& response) {
                const auto command = claim_next_command(store, agent_id);
                reply_json(response, 200, json{{"command", command ? *command : json(nullptr)}});
              }));
  server.Get("/api/agents/me/auto-reply",
             for_agent(store, [&store](const std::string& agent_id, const httplib::Request&, httplib::Response& response) {
               const AgentSettings settings = agent_settings(store, agent_id).value_or(AgentSettings{});
               reply_json(response, 200,
                          json{{"enabled", settings.auto_reply_enabled}, {"contacts", settings.auto_reply_contacts}});
             }));
}

}  // namespace devplane
