#pragma once
// The worker's side of the control-plane protocol under /api/agents/.
// Requests go one at a time through the loop's HttpClient. Transport
// failures, time-outs and error statuses throw ControlPlaneError; replies
// that are not the JSON relied on throw ProtocolError.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "agent/database.h"
#include "agent/http_client.h"

namespace agent {

// The control plane turned the enrolment down.
class RegistrationRejected : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The --server value with every trailing "/" removed.
std::string base_url_from(std::string_view server);

// Enrols with `code`; stores agent_id and the protected access token and
// prints "Agent registered: <id>".
void register_agent(HttpClient& client, const std::string& base_url, const std::string& agent_name,
                    const std::string& code, Database& db);

// `error_code` absent or empty means the agent is healthy.
void heartbeat(HttpClient& client, const std::string& base_url, const std::string& token,
               const std::optional<std::string>& error_code);

// Claims one command and stores it as queued (a command id already stored
// is left alone). A command lacking a member is stored as failed with
// "ValueError" when its id is readable, else the reply is logged. Returns
// whether a command with a readable id was handed out. When agent.db
// cannot store it (DatabaseError, a full disk), its failure is posted at
// once, since the control plane hands a command out only once, and the
// error propagates.
bool claim_command(HttpClient& client, const std::string& base_url, const std::string& token,
                   Database& db);
// The part of claim_command after a successful answer: stores the command
// of `reply` (to the POST of `url`) the same way. Throws ProtocolError when
// the body is not a JSON object.
bool store_claim_reply(const HttpResponse& reply, const std::string& url, Database& db);

// A result refused this many passes in a row (403, 408, 429) is set aside.
inline constexpr int RESULT_REFUSAL_PASSES = 3;
// The heartbeat's error code once a result was set aside, until a command
// succeeds.
inline constexpr const char* RESULT_REFUSED_ERROR = "ResultRefused";

// How many times each unreported result was refused with a status that may
// pass. Kept for the worker's life; an entry goes with its result.
class ResultRefusals {
 public:
  // Counts one more refusal and returns the count.
  int add(const std::string& command_id) { return ++counts_[command_id]; }
  void forget(const std::string& command_id) { counts_.erase(command_id); }

 private:
  std::map<std::string, int> counts_;
};

// Posts every unreported result, oldest first. A result accepted, or
// answered 409 (the control plane has it already), is marked reported. One
// refused for good (a 4xx asking again cannot change), or refused
// RESULT_REFUSAL_PASSES times with 403, 408 or 429, is set aside: logged
// with the answer, never posted again, and the heartbeat's error code is
// RESULT_REFUSED_ERROR. Any other failure, or a refusal not yet counted out,
// stops the round and propagates as a ControlPlaneError.
void report_completed_commands(HttpClient& client, const std::string& base_url,
                               const std::string& token, Database& db, ResultRefusals& refusals);

// Answer to an event post: accepted, or refused with 409 (an incoming
// message skipped; welcome automation off for the other two). The posts
// also give the HTTP status through `http_status` when it is not null, for
// the monitors' log lines. Any other 4xx that asking again would not
// change throws ControlPlaneRejection.
enum class EventReply { accepted, refused };

struct IncomingMessageEvent {
  std::string target;
  std::string session_automation_id;
  std::int64_t session_occurrence = 0;
  std::string preview;
  std::string event_key;
};

struct NewFriendEvent {
  std::string name;
  std::string session_automation_id;
  std::int64_t session_occurrence = 0;
  std::string event_key;
};

struct FirstFriendRequestEvent {
  std::string request_fingerprint;
  std::string event_key;
};

EventReply post_incoming_message(HttpClient& client, const std::string& base_url,
                                 const std::string& token, const IncomingMessageEvent& event,
                                 long* http_status = nullptr);
EventReply post_new_friend(HttpClient& client, const std::string& base_url,
                           const std::string& token, const NewFriendEvent& event,
                           long* http_status = nullptr);
EventReply post_first_friend_request(HttpClient& client, const std::string& base_url,
                                     const std::string& token,
                                     const FirstFriendRequestEvent& event,
                                     long* http_status = nullptr);

struct AutoReplySettings {
  bool enabled = false;
  std::vector<std::string> contacts;  // trimmed, none empty
};

AutoReplySettings fetch_auto_reply_settings(HttpClient& client, const std::string& base_url,
                                            const std::string& token);

}  // namespace agent
