#include "agent/control_plane.h"

#include "agent/access_token.h"
#include "agent/command_cycle.h"
#include "agent/command_queue.h"
#include "agent/console.h"
#include "agent/state_store.h"
#include "agent/version.h"
#include "common/errors.h"
#include "common/json.h"
#include "common/text.h"

namespace agent {

namespace {

using jsonx::json;

constexpr std::size_t REJECTION_DETAIL_CHARS = 300;

// A JSON value counts as given unless it is null, false, zero or empty.
bool is_given(const json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0.0;
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object()) return !value.empty();
  return true;
}

std::string rejection_detail(const std::string& body) {
  if (auto parsed = jsonx::parse(body); parsed && parsed->is_object()) {
    auto detail = parsed->find("detail");
    if (detail != parsed->end() && is_given(*detail)) {
      return detail->is_string() ? detail->get<std::string>() : jsonx::dump(*detail);
    }
  }
  return body;
}

// A reply's text, short enough for one log line.
std::string shortened(const std::string& body) {
  return text::sanitize_utf8(text::cut(body, REJECTION_DETAIL_CHARS));
}

// What a refusing reply says.
std::string answer_text(const std::string& body) { return shortened(rejection_detail(body)); }

std::string describe(const char* method, const std::string& url) {
  return std::string(method) + " " + url;
}

// A 4xx other than these means the request itself is refused: asking
// again gets the same answer. These may pass (a token or access right
// restored, a time-out, a conflict resolved, a rate limit lifted).
bool refused_for_good(long status) {
  if (status < 400 || status > 499) return false;
  return status != 401 && status != 403 && status != 408 && status != 409 && status != 429;
}

void require_success(const HttpResponse& response, const char* method, const std::string& url) {
  if (response.success()) return;
  const std::string what = "HTTP " + std::to_string(response.status) + " for " + describe(method, url);
  if (refused_for_good(response.status)) throw ControlPlaneRejection(what, answer_text(response.body));
  throw ControlPlaneError(what);
}

json parse_object(const HttpResponse& response, const char* method, const std::string& url) {
  auto parsed = jsonx::parse(response.body);
  if (!parsed || !parsed->is_object()) {
    throw ProtocolError("reply to " + describe(method, url) + " is not a JSON object");
  }
  return std::move(*parsed);
}

// What keeps a claimed command from being stored as it is, in words
// ("claimed command lacks expires_at"); empty when it is whole.
std::string claim_defects(const json& command) {
  std::string lacking, not_text;
  for (const char* member : {"command_id", "command_type", "payload", "expires_at"}) {
    auto found = command.find(member);
    std::string& list = found == command.end() ? lacking : not_text;
    if (found != command.end() && (found->is_string() || std::string_view(member) == "payload")) continue;
    list += (list.empty() ? "" : ", ") + std::string(member);
  }
  std::string defects;
  if (!lacking.empty()) defects = "claimed command lacks " + lacking;
  if (!not_text.empty()) {
    defects += (defects.empty() ? "claimed command has " : "; has ") + not_text + " that is not text";
  }
  // An empty id names no result path and no queue row.
  if (auto id = command.find("command_id"); id != command.end() && id->is_string() && id->get_ref<const std::string&>().empty()) {
    defects += (defects.empty() ? "claimed command has " : "; has ") + std::string("an empty command_id");
  }
  return defects;
}

// A member of a claimed command as text for its row: text as it is, any
// other value in its JSON form, "" when absent.
std::string member_as_text(const json& command, const char* member) {
  auto found = command.find(member);
  if (found == command.end()) return "";
  return found->is_string() ? found->get<std::string>() : jsonx::dump(*found);
}

std::string required_text(const json& object, const char* member, const std::string& what) {
  auto found = object.find(member);
  if (found == object.end()) throw ProtocolError(what + " lacks " + member);
  if (!found->is_string()) throw ProtocolError(what + " has a " + member + " that is not text");
  return found->get<std::string>();
}

std::string result_url(const std::string& base_url, const std::string& command_id) {
  return base_url + "/api/agents/me/commands/" + escape_path_segment(command_id) + "/result";
}

HttpResponse send_result(HttpClient& client, const std::string& url, const std::string& token,
                         const std::string& status, const json& result) {
  const json body{{"status", status}, {"result", result}};
  return client.post(url, token, jsonx::dump(body));
}

void post_result(HttpClient& client, const std::string& url, const std::string& token,
                 const std::string& status, const json& result) {
  require_success(send_result(client, url, token, status, result), "POST", url);
}

// Refusals of one result that may pass if asked again, and are counted
// until the result is set aside. A rejected token (401) refuses every
// request alike, so it holds up nothing of its own and is not counted.
bool refusal_counts(long status) { return status == 403 || status == 408 || status == 429; }

// The result is never posted again; the heartbeat says so until a command
// succeeds.
void set_result_aside(Database& db, const std::string& command_id, const std::string& line) {
  print_error_line(line);
  mark_set_aside(db, command_id);
  set_state(db, LAST_ERROR_CODE_KEY, RESULT_REFUSED_ERROR);
}

// The id of the command in a claim reply; empty when there is none.
std::string claimed_command_id(const std::string& body) {
  const auto reply = jsonx::parse(body);
  if (!reply || !reply->is_object()) return "";
  const auto command = reply->find("command");
  if (command == reply->end() || !command->is_object()) return "";
  const auto id = command->find("command_id");
  return id != command->end() && id->is_string() ? id->get<std::string>() : "";
}

// The control plane handed the command out once and waits for its result;
// when agent.db cannot take it (a full disk), only this answer is left to
// give. A command stored after all is left to the queue.
void report_unstored_command(HttpClient& client, const std::string& base_url, const std::string& token,
                             const std::string& reply_body, Database& db, const DatabaseError& failure) {
  const std::string id = claimed_command_id(reply_body);
  if (id.empty()) return;
  try {
    if (is_command_stored(db, id)) return;
    post_result(client, result_url(base_url, id), token, "failed",
                failure_result(errors::kind_name(failure),
                               std::string("claimed command could not be stored: ") + failure.what()));
    print_error_line("Claimed command " + id + " could not be stored; reported as failed: " + failure.what());
  } catch (const std::exception& e) {
    print_error_line("Claimed command " + id + " could not be stored nor reported: " + e.what());
  }
}

EventReply post_event(HttpClient& client, const std::string& url, const std::string& token,
                      const json& body, long* http_status) {
  HttpResponse response = client.post(url, token, jsonx::dump(body));
  if (http_status) *http_status = response.status;
  if (response.status == 409) return EventReply::refused;
  require_success(response, "POST", url);
  return EventReply::accepted;
}

}  // namespace

std::string base_url_from(std::string_view server) {
  while (!server.empty() && server.back() == '/') server.remove_suffix(1);
  return std::string(server);
}

void register_agent(HttpClient& client, const std::string& base_url, const std::string& agent_name,
                    const std::string& code, Database& db) {
  const std::string url = base_url + "/api/agents/register";
  const json body{{"registration_code", code}, {"agent_name", agent_name}, {"version", VERSION}};
  HttpResponse response = client.post(url, std::nullopt, jsonx::dump(body));
  if (response.status >= 400) {
    throw RegistrationRejected("Agent registration was rejected: " + answer_text(response.body));
  }
  const json reply = parse_object(response, "POST", url);
  const std::string agent_id = required_text(reply, "agent_id", "registration reply");
  const std::string token = required_text(reply, "access_token", "registration reply");
  set_state(db, AGENT_ID_KEY, agent_id);
  store_access_token(db, token);
  print_line("Agent registered: " + agent_id);
}

void heartbeat(HttpClient& client, const std::string& base_url, const std::string& token,
               const std::optional<std::string>& error_code) {
  const std::string url = base_url + "/api/agents/me/heartbeat";
  const bool degraded = error_code && !error_code->empty();
  const json body{{"version", VERSION},
                  {"worker_status", degraded ? "degraded" : "ready"},
                  {"error_code", degraded ? json(*error_code) : json(nullptr)}};
  require_success(client.post(url, token, jsonx::dump(body)), "POST", url);
}

bool claim_command(HttpClient& client, const std::string& base_url, const std::string& token,
                   Database& db) {
  const std::string url = base_url + "/api/agents/me/commands/claim";
  HttpResponse response = client.post(url, token, std::nullopt);
  require_success(response, "POST", url);
  try {
    return store_claim_reply(response, url, db);
  } catch (const DatabaseError& e) {
    report_unstored_command(client, base_url, token, response.body, db, e);
    throw;
  }
}

bool store_claim_reply(const HttpResponse& response, const std::string& url, Database& db) {
  const json reply = parse_object(response, "POST", url);
  auto command = reply.find("command");
  if (command == reply.end() || command->is_null()) return false;
  if (!command->is_object()) {
    print_error_line("Claimed command dropped, it is not a JSON object: " + shortened(response.body));
    return false;
  }
  const std::string defects = claim_defects(*command);
  if (defects.empty()) {
    store_claimed_command(db, ClaimedCommand{command->at("command_id").get<std::string>(),
                                             command->at("command_type").get<std::string>(),
                                             jsonx::dump(command->at("payload")),
                                             command->at("expires_at").get<std::string>()});
    return true;
  }
  // The control plane has handed the command out and waits for its result;
  // when its id is readable it gets one, else the reply is all there is.
  auto id = command->find("command_id");
  if (id == command->end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
    print_error_line("Claimed command dropped, " + defects + ": " + shortened(response.body));
    return false;
  }
  auto payload = command->find("payload");
  fail_unrunnable_command(db,
                          ClaimedCommand{id->get<std::string>(), member_as_text(*command, "command_type"),
                                         payload == command->end() ? "null" : jsonx::dump(*payload),
                                         member_as_text(*command, "expires_at")},
                          "ValueError", defects);
  return true;
}

void report_completed_commands(HttpClient& client, const std::string& base_url,
                               const std::string& token, Database& db, ResultRefusals& refusals) {
  for (const FinishedCommand& row : list_unreported_results(db)) {
    const std::string url = result_url(base_url, row.command_id);
    json result = json::object();
    if (row.result) {
      if (auto parsed = jsonx::parse(*row.result)) result = std::move(*parsed);
    }
    const HttpResponse response = send_result(client, url, token, row.status, result);
    // 409: the control plane has this result already.
    if (response.success() || response.status == 409) {
      refusals.forget(row.command_id);
      mark_reported(db, row.command_id);
      continue;
    }
    // Posted again a refused result would be refused again, first in every
    // pass, and hold up every later result, claim and scan.
    const std::string what = "HTTP " + std::to_string(response.status) + " for " + describe("POST", url);
    const ControlPlaneRejection refusal(what, answer_text(response.body));
    if (refused_for_good(response.status)) {
      refusals.forget(row.command_id);
      set_result_aside(db, row.command_id, "Result refused for good, not posted again: " + refusal.description());
      continue;
    }
    if (refusal_counts(response.status) && refusals.add(row.command_id) >= RESULT_REFUSAL_PASSES) {
      refusals.forget(row.command_id);
      set_result_aside(db, row.command_id,
                       "Result refused " + std::to_string(RESULT_REFUSAL_PASSES) +
                           " times, set aside and not posted again: " + refusal.description());
      continue;
    }
    throw ControlPlaneError(what);
  }
}

EventReply post_incoming_message(HttpClient& client, const std::string& base_url,
                                 const std::string& token, const IncomingMessageEvent& event,
                                 long* http_status) {
  return post_event(client, base_url + "/api/agents/me/incoming-messages", token,
                    json{{"target", event.target},
                         {"session_automation_id", event.session_automation_id},
                         {"session_occurrence", event.session_occurrence},
                         {"preview", event.preview},
                         {"event_key", event.event_key}},
                    http_status);
}

EventReply post_new_friend(HttpClient& client, const std::string& base_url,
                           const std::string& token, const NewFriendEvent& event,
                           long* http_status) {
  return post_event(client, base_url + "/api/agents/me/new-friends", token,
                    json{{"name", event.name},
                         {"session_automation_id", event.session_automation_id},
                         {"session_occurrence", event.session_occurrence},
                         {"event_key", event.event_key}},
                    http_status);
}

EventReply post_first_friend_request(HttpClient& client, const std::string& base_url,
                                     const std::string& token,
                                     const FirstFriendRequestEvent& event,
                                     long* http_status) {
  return post_event(client, base_url + "/api/agents/me/first-friend-requests", token,
                    json{{"request_fingerprint", event.request_fingerprint},
                         {"event_key", event.event_key}},
                    http_status);
}

AutoReplySettings fetch_auto_reply_settings(HttpClient& client, const std::string& base_url,
                                            const std::string& token) {
  const std::string url = base_url + "/api/agents/me/auto-reply";
  HttpResponse response = client.get(url, token);
  require_success(response, "GET", url);
  const json reply = parse_object(response, "GET", url);
  AutoReplySettings settings;
  auto enabled = reply.find("enabled");
  settings.enabled = enabled != reply.end() && enabled->is_boolean() && enabled->get<bool>();
  auto contacts = reply.find("contacts");
  if (contacts != reply.end() && contacts->is_array()) {
    for (const json& contact : *contacts) {
      if (contact.is_null()) continue;
      std::string name = text::trim(contact.is_string() ? contact.get<std::string>()
                                                        : jsonx::dump(contact));
      if (!name.empty()) settings.contacts.push_back(std::move(name));
    }
  }
  return settings;
}

}  // namespace agent
