#include "agent/commands/profile_popup.h"

#include <algorithm>
#include <exception>

#include "agent/commands/wechat_dialogs.h"
#include "common/text.h"

namespace agent {

platform::Point banner_click_point(const platform::Rect& session_list, const platform::Rect& main) {
  const int pane_width = std::max(1, main.right - session_list.right);
  const double offset = std::min(160.0, std::max(70.0, pane_width * 0.25));
  return {static_cast<int>(session_list.right + offset), session_list.top + 15};
}

std::vector<uia::Element> profile_popups(platform::ProcessId pid) {
  std::vector<uia::Element> popups;
  for (uia::Element& window : wechat_top_level_windows(pid)) {
    try {
      if (text::contains(window.class_name(), PROFILE_POPUP_CLASS_PART)) popups.push_back(std::move(window));
    } catch (const std::exception&) {
      // closed while being read
    }
  }
  return popups;
}

bool is_add_friend_button_id(std::string_view automation_id) {
  return automation_id == ADD_FRIEND_BUTTON_ID || text::ends_with(automation_id, ADD_FRIEND_BUTTON_SUFFIX);
}

}  // namespace agent
