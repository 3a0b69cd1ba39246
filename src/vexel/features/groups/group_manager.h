#pragma once
// The group page: works on groups through the main window (detail panel,
// members, own nickname, toggles, announcements).
#include "vexel/features/base_page.h"

namespace vexel {

class GroupManager : public BasePage {
 public:
  explicit GroupManager(WeChatWindow& window) : BasePage(window) {}
};

}  // namespace vexel
