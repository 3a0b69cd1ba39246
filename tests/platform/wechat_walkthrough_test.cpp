// One send through the platform interfaces only, as the product drives
// WeChat: find the main window by enumeration, read the chat rows with
// their occurrences, select one, paste a text into the chat input and
// press Enter. The simulated WeChat shows the message in that chat only.
#include <gtest/gtest.h>

#include <map>

#include "common/text.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/uia.h"
#include "support/sim_scene.h"

namespace {

sim::WeChatScenario two_toms() {
  sim::WeChatScenario s;
  s.session("测试群", "测试群 Bob: 早上好 09:12")
      .session("Tom", "Tom 以上是打招呼的消息")
      .session("Tom", "Tom [图片]")
      .session("Alice", "Alice 好的");
  return s;
}

std::string file_name_lower(const std::string& path) {
  return text::to_lower_ascii(path.substr(path.find_last_of('\\') + 1));
}

platform::WindowHandle find_main_window() {
  auto& desktop = platform::desktop();
  for (platform::WindowHandle w : desktop.enum_windows()) {
    const std::string exe = file_name_lower(desktop.process_image_path(desktop.window_process_id(w)));
    if ((exe == "weixin.exe" || exe == "wechat.exe") && text::starts_with(desktop.class_name(w), "Qt") &&
        text::contains(desktop.window_text(w), "微信") && desktop.is_window_visible(w)) {
      return w;
    }
  }
  return 0;
}

struct RowRef {
  uia::Element element;
  std::string id;
  int occurrence;
};

std::vector<RowRef> read_rows(const uia::Element& list) {
  std::vector<RowRef> rows;
  std::map<std::string, int> seen;
  for (const auto& child : list.children()) {
    const std::string id = child.automation_id();
    if (!text::starts_with(id, "session_item_")) continue;
    rows.push_back({child, id, seen[id]++});
  }
  return rows;
}

void press_ctrl(std::uint8_t key) {
  auto& desktop = platform::desktop();
  desktop.key_event(platform::vk::kControl, false);
  desktop.key_event(key, false);
  desktop.key_event(key, true);
  desktop.key_event(platform::vk::kControl, true);
}

TEST(WeChatWalkthrough, SendsIntoTheSelectedRowOnly) {
  sim::TestScene scene(two_toms());

  const platform::WindowHandle main = find_main_window();
  ASSERT_NE(main, 0u);
  uia::Element root = uia::from_handle(main);
  uia::Conditions by_id;
  by_id.automation_id = "session_list";
  by_id.control_type = uia::ControlType::List;
  uia::Locator list(root, by_id);
  ASSERT_TRUE(list.exists(1.0));

  auto rows = read_rows(list.element());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2].id, "session_item_Tom");
  EXPECT_EQ(rows[2].occurrence, 1);
  EXPECT_EQ(rows[2].element.name(), "Tom [图片]");
  EXPECT_EQ(rows[2].element.control_type_name(), "ListItemControl");

  // Select the second Tom: focus, click, Select, then verify.
  uia::Element row = rows[2].element;
  auto selection = row.selection_item();
  ASSERT_TRUE(selection);
  ASSERT_FALSE(selection->is_selected());
  row.set_focus();
  row.click();
  selection->select();
  EXPECT_TRUE(selection->is_selected());
  EXPECT_FALSE(rows[1].element.selection_item()->is_selected());

  // Paste through the clipboard and press Enter in the chat input.
  uia::Conditions input_id;
  input_id.automation_id = "chat_input_field";
  uia::Locator input(root, input_id);
  ASSERT_TRUE(input.exists(0.5));
  input.element().click(false);
  {
    platform::ClipboardSession clipboard(platform::desktop());
    ASSERT_TRUE(clipboard.is_open());
    platform::desktop().empty_clipboard();
    platform::desktop().set_clipboard_data(platform::clipboard_format::kUnicodeText,
                                           platform::unicode_text_bytes("你好 Tom，在吗？"));
  }
  press_ctrl('V');
  platform::desktop().key_event(platform::vk::kReturn, false);
  platform::desktop().key_event(platform::vk::kReturn, true);

  auto& wechat = scene.wechat();
  const auto sent = wechat.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].chat, "Tom");
  EXPECT_EQ(sent[0].occurrence, 1);
  EXPECT_EQ(sent[0].text, "你好 Tom，在吗？");
  EXPECT_EQ(wechat.messages("Tom", 1), std::vector<std::string>{"你好 Tom，在吗？"});
  EXPECT_TRUE(wechat.messages("Tom", 0).empty());
  EXPECT_EQ(wechat.input_text(), "");
  // The row shows the echo; the other Tom keeps its text.
  EXPECT_EQ(rows[2].element.name(), "Tom 你好 Tom，在吗？");
  EXPECT_EQ(rows[1].element.name(), "Tom 以上是打招呼的消息");

  const auto lines = scene.transcript().lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["event"], "selected");
  EXPECT_EQ(lines[0]["chat"], "Tom");
  EXPECT_EQ(lines[0]["occurrence"], 1);
  EXPECT_EQ(lines[1]["event"], "sent");
  EXPECT_EQ(lines[1]["text"], "你好 Tom，在吗？");
  EXPECT_EQ(lines[1]["occurrence"], 1);
  EXPECT_GT(lines[1]["t"].get<double>(), 0.0);
}

TEST(WeChatWalkthrough, KeysWithoutAnOpenChatSendNothing) {
  sim::TestScene scene(two_toms());
  scene.desktop().clipboard().put_text("stray");
  uia::from_handle(scene.wechat().main_window()).activate(0);
  press_ctrl('V');
  platform::desktop().key_event(platform::vk::kReturn, false);
  EXPECT_TRUE(scene.wechat().sent().empty());

  // An empty input sends nothing either.
  uia::Element row = scene.element(*scene.wechat().row_node("Alice", 0));
  row.click();
  platform::desktop().key_event(platform::vk::kReturn, false);
  EXPECT_TRUE(scene.wechat().sent().empty());
  EXPECT_EQ(scene.transcript().of("sent").size(), 0u);
  EXPECT_EQ(scene.wechat().open_chat(), std::make_pair(std::string("Alice"), 0));
}

}  // namespace
