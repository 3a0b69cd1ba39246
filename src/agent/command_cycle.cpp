#include "agent/command_cycle.h"

#include <stdexcept>

#include "agent/command_dispatch.h"
#include "agent/command_queue.h"
#include "agent/console.h"
#include "agent/iso_time.h"
#include "agent/recent_outgoing.h"
#include "agent/state_store.h"
#include "common/errors.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace agent {

namespace {

using jsonx::json;

void check_not_expired(const std::string& expires_at) {
  std::int64_t expiry = 0;
  try {
    expiry = parse_iso8601_instant(expires_at);
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument(std::string("command expires_at is not usable: ") + e.what());
  }
  if (expiry <= to_epoch_micros(platform::clock().wall())) {
    throw errors::TimeoutError("command expired before local execution");
  }
}

json parse_payload(const std::string& stored) {
  auto payload = jsonx::parse(stored);
  if (!payload) throw std::invalid_argument("command payload is not JSON");
  return std::move(*payload);
}

// Texts the agent sent are remembered so their echo in the chat list is
// not reported as an incoming message.
void remember_sent_text(Database& db, const json& payload) {
  if (!payload.is_object()) return;
  json targets;
  auto listed = payload.find("targets");
  if (listed != payload.end() && !listed->is_null()) {
    targets = *listed;
  } else {
    auto target = payload.find("target");
    targets = json::array({target != payload.end() ? *target : json(nullptr)});
  }
  auto message = payload.find("message");
  if (!targets.is_array() || message == payload.end() || !message->is_string()) return;
  for (const json& target : targets) {
    if (target.is_string()) {
      remember_recent_outgoing_message(db, target.get<std::string>(), message->get<std::string>());
    }
  }
}

std::string message_of(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

// The heartbeat says "degraded" with this until a command succeeds.
void record_error_code(Database& db, const std::string& error_type) {
  set_state(db, LAST_ERROR_CODE_KEY, text::cut(error_type, ERROR_CODE_CHARS));
}

}  // namespace

void fail_unrunnable_command(Database& db, const ClaimedCommand& command, const std::string& error_type,
                             const std::string& message) {
  if (store_failed_command(db, command, jsonx::dump(failure_result(error_type, message)))) {
    record_error_code(db, error_type);
  }
}

json failure_result(const std::string& error_type, const std::string& message) {
  return json{{"error_type", error_type}, {"message", text::cut(message, RESULT_MESSAGE_CHARS)}};
}

bool execute_next_command(Database& db) { return execute_next_command(db, execute_command); }

bool execute_next_command(Database& db, const CommandExecutor& execute) {
  auto command = take_next_command(db);
  if (!command) return false;

  std::string status;
  json result;
  json payload;
  try {
    check_not_expired(command->expires_at);
    payload = parse_payload(command->payload);
    result = execute(command->command_type, payload);
    status = "succeeded";
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    const std::string kind = errors::kind_name(failure);
    status = "failed";
    result = failure_result(kind, message_of(failure));
    record_error_code(db, kind);
  }
  if (status == "succeeded") {
    // What was sent stays sent: a failure of the bookkeeping after it is
    // logged, and the result still says what happened in WeChat.
    try {
      if (command->command_type == "send_text") remember_sent_text(db, payload);
      set_state(db, LAST_ERROR_CODE_KEY, "");
    } catch (const std::exception& e) {
      print_error_line("Command " + command->command_id + " succeeded, but recording it failed: " + e.what());
    }
  }
  finish_command(db, command->command_id, status, jsonx::dump(result));
  return true;
}

}  // namespace agent
