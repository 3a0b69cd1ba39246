#include "agent/commands/friend_requests.h"

#include "common/text.h"
#include "vexel/utils/sha256_hex.h"

namespace agent {

std::string request_fingerprint(std::string_view row_name) { return vexel::sha256_hex(row_name); }

bool is_request_fingerprint(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::vector<PendingRequest> pending_requests(const uia::Element& contact_list) {
  std::vector<PendingRequest> requests;
  for (uia::Element& child : contact_list.children(uia::kName)) {
    const std::string name = child.name();
    if (text::contains(name, PENDING_REQUEST_MARKER)) {
      requests.push_back({std::move(child), request_fingerprint(name), name});
    }
  }
  return requests;
}

}  // namespace agent
