#pragma once
// What the group page's files share: its logger and the Tab walk through
// the focused elements.
#include <string_view>

#include "platform/uia.h"
#include "vexel/utils/logger.h"

namespace vexel {

inline const Logger& group_page_log() { return get_logger("vexel.features.groups.group_manager"); }

// The focused element whose Name contains the target, and the Tab press
// (from 1) that reached it; an empty element when `max_tabs` presses did
// not. Each press is held 0.05 s and followed by 0.3 s.
struct TabHit {
  uia::Element element;
  int press = 0;
};
TabHit tab_until_focused(std::string_view target_name, int max_tabs);

}  // namespace vexel
