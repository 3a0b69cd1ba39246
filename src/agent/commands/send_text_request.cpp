#include "agent/commands/send_text_request.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "agent/commands/session_row.h"
#include "common/text.h"

namespace agent {

namespace {

using jsonx::json;

const json* member(const json& payload, const char* name) {
  auto found = payload.find(name);
  return found == payload.end() ? nullptr : &*found;
}

bool is_blank_or_not_text(const json* value) {
  return !value || !value->is_string() || text::trim(value->get_ref<const std::string&>()).empty();
}

std::vector<std::string> target_list(const json& payload, const std::string& target) {
  const json* listed = member(payload, "targets");
  if (!listed || listed->is_null()) return {text::trim(target)};
  if (!listed->is_array()) throw std::invalid_argument("send_text targets must be a list");
  std::vector<std::string> targets;
  for (const json& element : *listed) {
    if (is_blank_or_not_text(&element)) {
      throw std::invalid_argument("send_text targets must contain non-empty strings");
    }
    std::string trimmed = text::trim(element.get_ref<const std::string&>());
    bool repeated = false;
    for (const std::string& kept : targets) repeated = repeated || kept == trimmed;
    if (!repeated) targets.push_back(std::move(trimmed));
  }
  if (targets.empty()) throw std::invalid_argument("send_text targets must not be empty");
  return targets;
}

[[noreturn]] void bad_occurrence() {
  throw std::invalid_argument("send_text session_occurrence must be an integer");
}

// Absent, null and 0 all mean the first row; numbers given as text count.
long long occurrence_of(const json* value) {
  if (!value || value->is_null()) return 0;
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  if (value->is_number_integer()) {
    if (value->is_number_unsigned() &&
        value->get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
      return std::numeric_limits<long long>::max();
    }
    return value->get<long long>();
  }
  if (value->is_number_float()) {
    const double number = value->get<double>();
    if (!std::isfinite(number) || std::fabs(number) > 9e18) bad_occurrence();
    return static_cast<long long>(number);
  }
  if (value->is_string()) {
    std::string digits = text::trim(value->get_ref<const std::string&>());
    if (!digits.empty() && digits.front() == '+') digits.erase(0, 1);
    long long parsed = 0;
    const char* end = digits.data() + digits.size();
    auto [stop, error] = std::from_chars(digits.data(), end, parsed);
    if (digits.empty() || error != std::errc() || stop != end) bad_occurrence();
    return parsed;
  }
  bad_occurrence();
}

}  // namespace

SendTextRequest parse_send_text_request(const json& payload) {
  const json* target = member(payload, "target");
  const json* message = member(payload, "message");
  if (is_blank_or_not_text(target) || is_blank_or_not_text(message)) {
    throw std::invalid_argument("send_text payload requires non-empty target and message");
  }
  SendTextRequest request;
  request.target = target->get<std::string>();
  request.message = message->get<std::string>();

  const json* type = member(payload, "target_type");
  request.target_type = TARGET_TYPE_CONTACT;
  if (type) {
    const bool known = type->is_string() && (*type == TARGET_TYPE_CONTACT || *type == TARGET_TYPE_GROUP ||
                                             *type == TARGET_TYPE_SESSION);
    if (!known) throw std::invalid_argument("send_text target_type must be contact, group, or session");
    request.target_type = type->get<std::string>();
  }

  request.targets = target_list(payload, request.target);
  if (request.target_type != TARGET_TYPE_SESSION) return request;

  if (request.targets.size() != 1) {
    throw std::invalid_argument("session sends support exactly one target");
  }
  const json* automation_id = member(payload, "session_automation_id");
  if (automation_id && automation_id->is_string() && !automation_id->get_ref<const std::string&>().empty()) {
    request.session_automation_id = automation_id->get<std::string>();
  } else {
    request.session_automation_id = std::string(SESSION_ITEM_PREFIX) + request.target;
  }
  request.session_occurrence = occurrence_of(member(payload, "session_occurrence"));
  return request;
}

json send_text_result(const SendTextRequest& request) {
  return json{{"target", request.target}, {"targets", request.targets}, {"target_type", request.target_type}};
}

}  // namespace agent
