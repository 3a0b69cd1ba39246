#pragma once
// The group add after a welcome: invites the new friend into a group
// through the group's info panel and WeChat's member picker. It never
// fails its caller: every obstacle ends it with {"status": "skipped",
// "reason": ...}, and it leaves WeChat as it found it (the picker
// cancelled unless confirmed, the panel dismissed).
#include <string>
#include <string_view>

#include "common/json.h"
#include "platform/uia.h"
#include "vexel/client.h"
#include "vexel/core/landmarks.h"

namespace agent {

inline constexpr std::string_view MEMBER_PICKER_CLASS = vexel::landmarks::MEMBER_PICKER.value();
inline constexpr std::string_view MEMBER_CELL_CLASS = vexel::landmarks::MEMBER_CELL.value();

// Runs inside the caller's client facade scope. `group_name` and
// `recipient` (the name to search for in the picker) are trimmed first.
// Returns {"status": "added", "group_name", "invite_clicked"} or a skip.
jsonx::json try_add_welcomed_friend_to_group(vexel::WeChatClient& wx, const std::string& group_name,
                                             const std::string& recipient);

// The result a caller reports when its payload did not ask for the group add.
jsonx::json group_add_disabled();

// The member picker below WeChat's main window; empty when it is not open.
uia::Element find_picker(const uia::Element& main_root);
// The element of `root`'s tree (itself included) with that automation id;
// empty when there is none.
uia::Element button_in(const uia::Element& root, std::string_view automation_id);
// Clicks the picker's cancel button when it has one; failures are ignored.
void cancel_picker(const uia::Element& picker);

}  // namespace agent
