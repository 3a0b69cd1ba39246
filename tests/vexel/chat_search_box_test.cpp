// Choosing WeChat's main search box among the window's Edit elements.
#include <gtest/gtest.h>

#include "support/sim_scene.h"
#include "vexel/features/chat/search_box.h"

namespace {

using sim::ControlType;
using sim::Node;

// A 1000 x 1000 window at (0, 0): relative tops are y / 1000.
class SearchBoxChoice : public ::testing::Test {
 protected:
  SearchBoxChoice() : window(sim::add_window(scene.desktop(), "微信", {0, 0, 1000, 1000})) {}

  Node& edit(Node& parent, const std::string& name, const std::string& cls, sim::Rect r) {
    auto guard = scene.desktop().lock();
    return parent.add(ControlType::Edit, name, "", cls).at(r);
  }
  Node& pane(Node& parent, const std::string& cls) {
    auto guard = scene.desktop().lock();
    return parent.add(ControlType::Pane, "", "", cls).at({0, 0, 1000, 1000});
  }
  vexel::SearchEditChoice choose() { return vexel::choose_search_edit(scene.element(*window.root)); }

  sim::TestScene scene;
  sim::Window& window;
};

TEST_F(SearchBoxChoice, MainBoxWinsOverAGroupPanelBoxThatComesFirst) {
  // The panel's box sits deep inside its panel, several levels down.
  Node& panel = pane(*window.root, "mmui::ChatRoomMemberInfoView");
  Node& inner = pane(pane(pane(panel, "mmui::XView"), "mmui::XView"), "mmui::XScrollArea");
  edit(inner, "搜索群成员", "mmui::XLineEdit", {700, 50, 950, 80});
  Node& main = edit(pane(*window.root, "mmui::XView"), "搜索", "mmui::XLineEdit", {70, 25, 280, 55});
  const auto choice = choose();
  ASSERT_TRUE(choice.edit);
  EXPECT_EQ(choice.edit, scene.element(main));
  EXPECT_FALSE(choice.score) << "named boxes are taken in the first pass";
}

TEST_F(SearchBoxChoice, WithoutANamedBoxTheBestScoreWins) {
  edit(*window.root, "", "mmui::XLineEdit", {100, 300, 400, 330});       // 50 + 50 + 20 = 120
  Node& best = edit(*window.root, "", "mmui::XLineEdit", {60, 100, 320, 130});  // 100 + 50 + 20 = 170
  edit(*window.root, "", "mmui::XLineEdit", {60, 150, 320, 180});         // also 170, met later
  edit(*window.root, "", "mmui::ChatItemEdit", {60, 10, 900, 40});       // message-like: never
  const auto choice = choose();
  ASSERT_TRUE(choice.edit);
  EXPECT_EQ(choice.edit, scene.element(best));
  EXPECT_EQ(choice.score, 170);
}

TEST_F(SearchBoxChoice, LikelyBoxRulesDecideInOrder) {
  struct Case {
    const char* label;
    const char* name;
    const char* cls;
    sim::Rect rect;
    bool in_panel;
    bool likely;
  };
  const Case cases[] = {
      {"message class beats a search name", "搜索", "mmui::MessageEdit", {0, 0, 500, 30}, false, false},
      {"search name beats the panel", "搜索成员", "QLineEdit", {0, 900, 50, 930}, true, true},
      {"panel beats position", "", "QLineEdit", {0, 10, 500, 40}, true, false},
      {"upper band and wide", "", "QLineEdit", {0, 299, 101, 320}, false, true},
      {"upper band but narrow", "", "QLineEdit", {0, 10, 100, 40}, false, false},
      {"own edit class anywhere", "", "mmui::XTextEdit", {0, 800, 50, 830}, false, true},
      {"own class that is no edit", "", "mmui::XLabel", {0, 800, 50, 830}, false, false},
  };
  const sim::Rect root_rect{0, 0, 1000, 1000};
  for (const auto& c : cases) {
    Node& e = edit(*window.root, c.name, c.cls, c.rect);
    EXPECT_EQ(vexel::is_likely_search_edit({scene.element(e), c.in_panel}, root_rect), c.likely) << c.label;
  }
}

TEST_F(SearchBoxChoice, NoCandidateAndUnscorableRootGiveNothing) {
  edit(*window.root, "", "QLineEdit", {0, 900, 50, 930});
  EXPECT_FALSE(choose().edit);
  EXPECT_FALSE(vexel::search_edit_score(scene.element(*window.root), {0, 100, 1000, 100}).has_value());
}

TEST_F(SearchBoxChoice, PanelTestLooksTenAncestorsUp) {
  Node* parent = &pane(*window.root, "mmui::ChatRoomInfoView");
  for (int level = 0; level < 9; ++level) parent = &pane(*parent, "mmui::XView");
  Node& tenth = edit(*parent, "", "QLineEdit", {0, 0, 10, 10});  // panel is its 10th ancestor
  Node& eleventh = edit(pane(*parent, "mmui::XView"), "", "QLineEdit", {0, 0, 10, 10});
  Node& outside = edit(*window.root, "", "QLineEdit", {0, 0, 10, 10});
  using Found = std::vector<std::pair<uia::Element, bool>>;
  Found found;
  for (const auto& f : vexel::collect_edit_elements(scene.element(*window.root))) {
    found.push_back({f.edit, f.inside_group_panel});
  }
  EXPECT_EQ(found,
            (Found{{scene.element(tenth), true}, {scene.element(eleventh), false}, {scene.element(outside), false}}));
}

}  // namespace
