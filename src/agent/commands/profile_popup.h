#pragma once
// The way from a greeting chat to the add-friend button: the banner at the
// top of the chat pane ("the other side is not your friend yet") opens a
// profile popup, a top-level window of WeChat's process whose class name
// contains "ProfileUniquePop", which holds the add-friend button.
#include <string_view>
#include <vector>

#include "platform/desktop_types.h"
#include "platform/uia.h"
#include "vexel/core/landmarks.h"

namespace agent {

inline constexpr std::string_view ADD_FRIEND_BUTTON_ID = vexel::landmarks::ADD_FRIEND_BUTTON_ID.value();
inline constexpr std::string_view ADD_FRIEND_BUTTON_SUFFIX = vexel::landmarks::ADD_FRIEND_BUTTON.value();
inline constexpr std::string_view PROFILE_POPUP_CLASS_PART = vexel::landmarks::PROFILE_POPUP.value();
// Popups and WeChat's other windows are searched this deep.
inline constexpr int WECHAT_WINDOW_WALK_DEPTH = 12;

// The banner's click point: right of the chat list by a quarter of the
// chat pane's width (at least 70, at most 160 pixels), 15 pixels below the
// list's top.
platform::Point banner_click_point(const platform::Rect& session_list, const platform::Rect& main);

// WeChat's top-level windows whose class name contains "ProfileUniquePop".
std::vector<uia::Element> profile_popups(platform::ProcessId pid);

// Whether an automation id is the add-friend button's, in full or by its
// ending.
bool is_add_friend_button_id(std::string_view automation_id);

}  // namespace agent
