// Finding the chat input, the search popup and its list among the
// landmarks different WeChat builds use.
#include "vexel/features/chat/chat_lookups.h"

#include <gtest/gtest.h>

#include "chat_fixture.h"

namespace {

using sim::ControlType;
using sim::Node;

// A 1000 x 1000 window at (0, 0): the lower half starts below y = 500.
class Landmarks : public ::testing::Test {
 protected:
  Landmarks() : window(sim::add_window(scene.desktop(), "微信", {0, 0, 1000, 1000})) {}

  Node& add(Node& parent, ControlType type, const std::string& id, const std::string& cls, sim::Rect r) {
    auto guard = scene.desktop().lock();
    return parent.add(type, "", id, cls).at(r);
  }
  Node& root() { return *window.root; }
  uia::Element element(Node& n) { return scene.element(n); }

  sim::TestScene scene;
  sim::Window& window;
};

TEST_F(Landmarks, ChatInputByIdThenByClassInTheLowerHalfThenTheLowestRootEdit) {
  Node& pane = add(root(), ControlType::Pane, "", "mmui::ChatMasterView", {300, 0, 1000, 1000});
  Node& upper_rich = add(pane, ControlType::Edit, "", "mmui::XRichEdit", {300, 100, 900, 150});
  Node& root_high = add(root(), ControlType::Edit, "", "QTextEdit", {0, 600, 100, 620});
  Node& root_low = add(root(), ControlType::Edit, "", "QTextEdit", {0, 800, 100, 820});
  add(root(), ControlType::Edit, "", "QTextEdit", {0, 800, 100, 820});  // same top, later
  EXPECT_EQ(vexel::find_chat_input(element(root())), element(root_low))
      << "the rich edit is in the upper half, so the lowest root edit wins";

  // Only the first edit of a class is looked at: a second rich edit below
  // does not count, an edit of another input class does.
  add(pane, ControlType::Edit, "", "mmui::XRichEdit", {300, 850, 900, 950});
  EXPECT_EQ(vexel::find_chat_input(element(root())), element(root_low));
  Node& lower_edit = add(pane, ControlType::Edit, "", "mmui::XEditEx", {300, 850, 900, 950});
  EXPECT_EQ(vexel::find_chat_input(element(root())), element(lower_edit));

  Node& by_id = add(pane, ControlType::Edit, "msg_input", "QTextEdit", {300, 10, 900, 40});
  EXPECT_EQ(vexel::find_chat_input(element(root())), element(by_id)) << "an id counts wherever it is";
  (void)upper_rich;
  (void)root_high;
}

TEST_F(Landmarks, NoEditNoChatInput) {
  add(root(), ControlType::Pane, "", "mmui::XView", {0, 0, 10, 10});
  EXPECT_FALSE(vexel::find_chat_input(element(root())));
}

TEST_F(Landmarks, PopupAndItsListByClassOrIdElseTheFirstListChild) {
  EXPECT_FALSE(vexel::find_search_popup(element(root())));
  Node& popup = add(root(), ControlType::Window, "search_popup", "QWidget", {0, 0, 400, 400});
  EXPECT_EQ(vexel::find_search_popup(element(root())), element(popup));
  Node& by_class = add(root(), ControlType::Window, "", "mmui::XSearchPopup", {0, 0, 400, 400});
  EXPECT_EQ(vexel::find_search_popup(element(root())), element(by_class)) << "classes are tried before the id";

  add(popup, ControlType::Pane, "", "QWidget", {0, 0, 400, 40});
  Node& first_list = add(popup, ControlType::List, "", "QListView", {0, 40, 400, 400});
  EXPECT_EQ(vexel::find_search_result_list(element(popup)), element(first_list));
  Node& named = add(popup, ControlType::List, "result_list", "QListView", {0, 40, 400, 400});
  EXPECT_EQ(vexel::find_search_result_list(element(popup)), element(named));
}

TEST(ChatInputVariants, AnotherBuildsInputStillTakesTheText) {
  sim::WeChatScenario wechat = vexel_test::office_wechat();
  wechat.chat_input_id = "";
  wechat.chat_input_class = "mmui::XValidatorTextEdit";
  vexel_test::ChatScene chat(wechat);
  ASSERT_TRUE(chat.page().send_to("Bob", "周五见"));
  EXPECT_EQ(chat.sent(), std::vector<std::string>{"Bob: 周五见"});
}

}  // namespace
