// The simulated client's message list: the scenario's items shown at the
// newest end of a chat, the wheel paging toward older items, and messages
// that arrive while the list is scrolled.
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/json.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/uia.h"
#include "support/sim_scene.h"

namespace {

using Strings = std::vector<std::string>;

// 40 texts under one date label: taller than the list (500 pixels).
sim::DesktopScenario long_chat() {
  jsonx::json items = jsonx::json::array();
  items.push_back({{"item", "time"}, {"name", "昨天 20:00"}});
  items.push_back({{"item", "system"}, {"name", "你已添加了Tom，现在可以开始聊天了。"}});
  for (int i = 1; i <= 40; ++i) items.push_back({{"name", "m" + std::to_string(i)}});
  items.push_back({{"item", "link"}, {"name", "[链接]周报"}});
  jsonx::json doc = {{"wechat",
                      {{"contacts", {{{"name", "Tom"}}}},
                       {"sessions", {{{"name", "Tom"}, {"text", "Tom 周报"}}}},
                       {"messages", {{"Tom", items}}}}}};
  return sim::scenario_from_json(doc);
}

struct Shown {
  Strings names;
  Strings classes;
};

Shown shown(const uia::Element& list) {
  Shown out;
  for (const auto& item : list.children()) {
    out.names.push_back(item.name());
    out.classes.push_back(item.class_name());
  }
  return out;
}

uia::Element open_tom(sim::TestScene& scene) {
  uia::Element row = scene.element(*scene.wechat().row_node("Tom", 0));
  row.click(false);
  uia::Conditions c;
  c.automation_id = "chat_message_list";
  return uia::Locator(uia::from_handle(scene.wechat().main_window()), c).find(1);
}

void put_text_on_clipboard(const std::string& text) {
  platform::ClipboardSession session(platform::desktop());
  platform::desktop().empty_clipboard();
  platform::desktop().set_clipboard_data(platform::clipboard_format::kUnicodeText, platform::unicode_text_bytes(text));
}

void wheel(const uia::Element& list, int delta, int times) {
  const auto centre = list.bounding_rectangle().center();
  platform::desktop().set_cursor_pos(centre.x, centre.y);
  for (int i = 0; i < times; ++i) platform::desktop().mouse_event(platform::mouse::kWheel, delta);
}

TEST(WeChatMessages, ListOpensAtTheNewestEndAndTheWheelPagesUpToTheTop) {
  sim::TestScene scene(long_chat());
  const uia::Element list = open_tom(scene);
  ASSERT_TRUE(list);

  Shown page = shown(list);
  EXPECT_EQ(page.names.back(), "[链接]周报");
  EXPECT_EQ(page.classes.back(), "mmui::ChatBubbleItemView");
  EXPECT_EQ(page.names.front(), "m30") << "only what fits in the list is there, partly visible items included";
  const uia::Element m35 = list.children()[5];
  ASSERT_EQ(m35.name(), "m35");

  wheel(list, 120, 4);  // 4 notches of 20 pixels
  page = shown(list);
  EXPECT_EQ(page.names.back(), "m40");
  EXPECT_EQ(list.children()[list.children().size() - 6], m35) << "an item still in view keeps its element";

  wheel(list, 360, 30);  // far past the top: clamped
  page = shown(list);
  EXPECT_EQ(Strings(page.names.begin(), page.names.begin() + 3),
            (Strings{"昨天 20:00", "你已添加了Tom，现在可以开始聊天了。", "m1"}));
  EXPECT_EQ(page.classes[0], "mmui::ChatItemView");
  EXPECT_EQ(page.classes[1], "mmui::ChatItemView");
  EXPECT_EQ(page.classes[2], "mmui::ChatTextItemView");
  const auto top_rect = list.children()[0].bounding_rectangle();
  EXPECT_EQ(top_rect.top, list.bounding_rectangle().top);

  wheel(list, -360, 30);
  EXPECT_EQ(shown(list).names.back(), "[链接]周报");
}

TEST(WeChatMessages, SentMessagesShowAtTheEndOnlyWhileTheListIsThere) {
  sim::TestScene scene(long_chat());
  const uia::Element list = open_tom(scene);
  wheel(list, 360, 2);
  const Strings before = shown(list).names;

  put_text_on_clipboard("新消息");
  const uia::Element input = uia::focused_element();
  input.send_keys("{Ctrl}v{Enter}");
  EXPECT_EQ(shown(list).names, before) << "a list scrolled up keeps its place";
  EXPECT_EQ(scene.wechat().messages("Tom", 0).back(), "新消息");

  wheel(list, -360, 10);
  EXPECT_EQ(shown(list).names.back(), "新消息");
  input.send_keys("{Ctrl}v{Enter}");
  const Strings after = shown(list).names;
  const Strings last_two(after.end() - 2, after.end());
  EXPECT_EQ(last_two, (Strings{"新消息", "新消息"})) << "at the newest end the list follows new messages";
}

TEST(WeChatMessages, ScenarioItemsMustBeKnownKinds) {
  const char* bad = R"({"wechat": {"messages": {"Tom": [{"item": "image", "name": "[图片]"}]}}})";
  try {
    sim::scenario_from_json(*jsonx::parse(bad));
    FAIL() << "accepted an unknown item";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "scenario: wechat.messages.Tom[0].item is not a known message item: image");
  }
  EXPECT_THROW(sim::scenario_from_json(*jsonx::parse(R"({"wechat": {"messages": []}})")), std::invalid_argument);
}

}  // namespace
