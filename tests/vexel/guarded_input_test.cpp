// Every kind of input the pages send WeChat passes the same check: while
// another program is in front, nothing meant for WeChat reaches it.
#include <gtest/gtest.h>

#include <functional>

#include "chat_fixture.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "vexel/features/groups/group_manager.h"

namespace {

using vexel_test::ChatScene;

struct OtherProgram {
  explicit OtherProgram(ChatScene& chat)
      : scene(chat.scene()), window(sim::add_window(scene.desktop(), "预算.xlsx - Excel", {0, 0, 1920, 1080})) {
    scene.desktop().on_input = [this, previous = scene.desktop().on_input](platform::WindowHandle w,
                                                                        const std::string& kind) {
      if (previous) previous(w, kind);
      if (w == window.handle) received.push_back(kind);
    };
  }
  void takes_the_foreground() { scene.desktop().hold_foreground(window.handle); }

  sim::TestScene& scene;
  sim::Window& window;
  std::vector<std::string> received;
};

TEST(GuardedInput, NothingMeantForWeChatReachesAProgramInFront) {
  struct Case {
    const char* what;
    std::function<void(ChatScene&)> send;
  };
  const Case cases[] = {
      {"a click at a screen point", [](ChatScene&) { uia::click_at(700, 500); }},
      {"a click on an element", [](ChatScene& chat) { chat.page()._get_search_edit().click(); }},
      {"typed keys", [](ChatScene& chat) { chat.page()._get_search_edit().send_keys("Tom"); }},
      {"the chat page's Ctrl+V", [](ChatScene&) { vexel::ChatWindow::_send_ctrl_hotkey_static(vexel::VK_V); }},
      {"the chat page's wheel", [](ChatScene&) { vexel::ChatWindow::_scroll_message_list(700, 500, 120, 3, 0.1, 0.1); }},
      {"the group page's key", [](ChatScene&) { vexel::GroupManager::_press_key(platform::vk::kTab, 0.05); }},
      {"the group page's Ctrl+A", [](ChatScene&) { vexel::GroupManager::_send_ctrl_combo('A', 0.2); }},
      {"the group page's click", [](ChatScene&) { vexel::GroupManager::_click_at_position(700, 500); }},
      {"the group page's wheel",
       [](ChatScene& chat) {
         vexel::GroupManager::_scroll_list(chat.page()._get_search_edit(), 120, 3, 0.1, 0.1);
       }},
  };
  for (const auto& c : cases) {
    ChatScene chat;
    OtherProgram excel(chat);
    excel.takes_the_foreground();
    EXPECT_THROW(c.send(chat), uia::Error) << c.what;
    EXPECT_TRUE(excel.received.empty()) << c.what << ": " << excel.received.front();
  }
}

TEST(GuardedInput, AForegroundLostHalfwayStopsTheTypingThere) {
  ChatScene chat;
  OtherProgram excel(chat);
  const uia::Element search = chat.page()._get_search_edit();
  // The operator clicks into Excel after the second letter.
  int keys = 0;
  chat.scene().once_input([&](platform::WindowHandle, const std::string& kind) { return kind == "key" && ++keys == 2; },
                          [&] { excel.takes_the_foreground(); });
  EXPECT_THROW(search.send_keys("Tommy"), uia::Error);
  EXPECT_EQ(search.live().value_pattern()->value(), "To");
  EXPECT_TRUE(excel.received.empty());
}

TEST(GuardedInput, AComboWithheldBetweenItsKeysDoesNotLeaveTheModifierDown) {
  ChatScene chat;
  OtherProgram word(chat);
  chat.scene().desktop().after(0.02, [&] { word.takes_the_foreground(); });
  EXPECT_THROW(vexel::ChatWindow::_send_ctrl_hotkey_static(vexel::VK_V), uia::Error);
  // The operator types a V.
  platform::desktop().key_event('V', false);
  platform::desktop().key_event('V', true);
  EXPECT_EQ(word.received, (std::vector<std::string>{"key"})) << "a plain V, not a paste";
}

}  // namespace
