#pragma once
// A validated send: target and message trimmed and never empty, a known
// target type, a group target allowed by WECHAT_ALLOWED_GROUPS.
#include <string>
#include <string_view>

namespace vexel {

struct SendRequest {
  std::string target;
  std::string message;
  std::string target_type;  // "contact" or "group"
};

std::string _normalize_target(std::string_view target);
std::string _normalize_message(std::string_view message);

// Validates in a fixed order (type, target, allowed group, message); the
// first failure throws std::invalid_argument with its message.
SendRequest _normalize_send_args(std::string_view target, std::string_view message,
                                 std::string_view target_type);

// "{target}:{first 16 hex digits of the message's SHA-256}".
std::string _make_send_record_key(const SendRequest& request);

}  // namespace vexel
