// Replacing a group's announcement: the whole flow from the detail panel
// through the announcement window, with plain text or with HTML converted
// from a Markdown file.
#include <stdexcept>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "vexel/features/groups/group_manager.h"
#include "vexel/features/groups/group_page_steps.h"
#include "vexel/utils/clipboard.h"
#include "vexel/utils/markdown.h"

namespace vexel {

bool GroupManager::modify_announcement(const std::string& group_name, const std::string& announcement) {
  return modify_announcement_simple(group_name, announcement, false);
}

bool GroupManager::modify_announcement_simple(const std::string& group_name,
                                              const std::optional<std::string>& announcement,
                                              bool paste_from_clipboard) {
  // Without a text of its own the flow would paste whatever the clipboard
  // holds and publish that.
  if (!paste_from_clipboard && (!announcement || text::trim(*announcement).empty())) {
    throw std::invalid_argument("群公告内容不能为空");
  }
  group_page_log().info("修改群公告: " + group_name);
  if (!_open_and_focus_group_detail(group_name)) return false;
  if (!_click_announcement_button()) return false;
  const auto [popup, handle] = _get_announcement_popup();
  if (!popup) return false;

  const bool has_existing_content = _has_existing_announcement(popup);
  group_page_log().info(std::string("是否有已有内容: ") + (has_existing_content ? "True" : "False"));
  if (has_existing_content) {
    // The detection's Tab left the focus on the edit switch.
    group_page_log().info("触发编辑按钮处理已有公告...");
    _press_key(platform::vk::kReturn, 0.1);
    platform::clock().sleep(1.0);
  }
  if (!_input_announcement_content(popup, announcement, paste_from_clipboard)) return false;
  if (!_click_complete_button(handle)) return false;
  if (!_click_publish_button(popup)) return false;
  group_page_log().info("群公告修改成功: " + group_name);
  _minimize_window();
  return true;
}

bool GroupManager::set_announcement_from_markdown(const std::string& group_name, const std::string& md_file_path) {
  group_page_log().info("从文件设置群公告: " + md_file_path);
  const std::string html = markdown_to_html(read_markdown_file(md_file_path));
  if (!copy_html_to_clipboard(html)) {
    group_page_log().error("复制 HTML 到剪贴板失败");
    return false;
  }
  group_page_log().info("HTML 已复制到剪贴板");
  return modify_announcement_simple(group_name, std::nullopt, true);
}

}  // namespace vexel
