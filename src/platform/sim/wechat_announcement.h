#pragma once
// The simulated client's group announcement window, a top-level window of
// WeChat's process titled "群公告", opened from the detail panel's "群公告"
// row. An existing announcement is shown read-only with the "编辑群公告"
// switch (Enter or Space starts editing); without one the window opens in
// editing. Editing shows the content field ("xeditorInputId", Ctrl+V takes
// the clipboard's HTML format when offered, else its text) and "完成";
// Space or Enter on "完成" asks for confirmation in the window: "取消"
// (AutomationId "js_wrap_btn") and, 20 pixels to its right and as wide, an
// unlabelled publish button. Publishing records `announcement_set` and
// closes the window. Tab moves between the window's stops.
#include <memory>
#include <optional>
#include <string>

#include "platform/sim/node.h"
#include "platform/sim/tab_order.h"

namespace sim {

class WeChat;

struct AnnouncementFaults {
  // Pixels between "取消" and the publish button (the client's is 20).
  int publish_gap = 20;
  // The "群公告" row opens no window.
  bool no_window = false;
  // The confirmation dialog's question (another build's wording may
  // mention "取消" itself).
  std::string question = "该公告将通知全部群成员，是否发布？";
};

class WeChatAnnouncement {
 public:
  explicit WeChatAnnouncement(WeChat& wechat) : wechat_(wechat) {}

  void open(const std::string& group);
  void close();
  // 0 when the window is not open.
  platform::WindowHandle window() const { return window_; }

  AnnouncementFaults faults;

 private:
  void start_editing(const std::string& content);
  void paste(Node& field);
  void ask_to_publish();
  void publish();
  Node* root();

  WeChat& wechat_;
  std::string group_;
  platform::WindowHandle window_ = 0;
  std::weak_ptr<Node> field_;
  std::weak_ptr<Node> dialog_;
  std::optional<std::string> pasted_html_;
  TabOrder tabs_;
};

}  // namespace sim
