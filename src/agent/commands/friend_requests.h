#pragma once
// Pending friend requests as the Contacts tab lists them: rows of the
// contact list whose Name contains "等待验证". A request is known by the
// SHA-256 of its row's whole Name, so the person's name never leaves the
// agent.
#include <string>
#include <string_view>
#include <vector>

#include "platform/uia.h"
#include "vexel/core/landmarks.h"

namespace agent {

inline constexpr std::string_view PENDING_REQUEST_MARKER = vexel::landmarks::PENDING_REQUEST.value();

// 64 lowercase hexadecimal digits.
std::string request_fingerprint(std::string_view row_name);

// Whether `text` is exactly 64 characters of 0-9 and a-f.
bool is_request_fingerprint(std::string_view text);

struct PendingRequest {
  uia::Element row;
  std::string fingerprint;
  // The row's whole Name; it stays in the agent.
  std::string row_name;
};

// The pending request rows among the list's direct children, in list
// order, repeats included.
std::vector<PendingRequest> pending_requests(const uia::Element& contact_list);

}  // namespace agent
