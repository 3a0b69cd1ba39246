#include "vexel/features/chat/send_request.h"

#include <algorithm>
#include <stdexcept>

#include "common/text.h"
#include "vexel/features/chat/search_results.h"
#include "vexel/settings.h"
#include "vexel/utils/sha256_hex.h"

namespace vexel {

std::string _normalize_target(std::string_view target) { return text::trim(target); }

std::string _normalize_message(std::string_view message) { return text::trim(message); }

SendRequest _normalize_send_args(std::string_view target, std::string_view message,
                                 std::string_view target_type) {
  if (target_type != TARGET_CONTACT && target_type != TARGET_GROUP) {
    throw std::invalid_argument("target_type must be 'contact' or 'group'");
  }
  std::string normal_target = _normalize_target(target);
  if (normal_target.empty()) throw std::invalid_argument("target must not be empty");
  if (target_type == TARGET_GROUP) {
    const auto& allowed = settings().ALLOWED_GROUPS;
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), normal_target) == allowed.end()) {
      throw std::invalid_argument("group '" + normal_target + "' is not in WECHAT_ALLOWED_GROUPS");
    }
  }
  std::string normal_message = _normalize_message(message);
  if (normal_message.empty()) throw std::invalid_argument("message must not be empty");
  return {std::move(normal_target), std::move(normal_message), std::string(target_type)};
}

std::string _make_send_record_key(const SendRequest& request) {
  return request.target + ":" + sha256_hex(request.message).substr(0, 16);
}

}  // namespace vexel
