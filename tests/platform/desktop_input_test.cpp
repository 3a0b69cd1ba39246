// Raw pointer and keyboard input on the simulated desktop: a click reaches
// the topmost visible element under the point, keys reach the focused
// element of the window in front.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/text.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/uia.h"
#include "platform/uia_keys.h"
#include "support/sim_scene.h"

namespace {

using sim::ControlType;
using sim::Node;

// Drives the simulated desktop through raw events and through elements, and checks who reacted.
// Click tests hang a recording handler on chosen nodes and read the recorded names; key tests read
// the text that two edit fields end up with. The scene's clock stands in for real time, so waits
// can be checked to the millisecond. The parsing tests at the end need no scene: they compare the
// strokes made from a key string.
struct Clicks {
  std::vector<std::string> log;
  // The handler keeps a pointer to this object, so a Clicks must stay where it is for as long as a
  // watched node can be clicked.
  void watch(Node& node) {
    node.on_click = [this](Node& n) { log.push_back(n.name); };
  }
};

// The windows share the square from 200 to 400, and both buttons fill the same rectangle there, so
// a click at (300, 300) shows by its name alone which window took it.
class HitTest : public ::testing::Test {
 protected:
  HitTest() {
    // Two overlapping windows; "back" opened first, "front" later.
    back = &sim::add_window(scene.desktop(), "back", {0, 0, 400, 400});
    front = &sim::add_window(scene.desktop(), "front", {200, 200, 600, 600});
    Node& back_button = back->root->add(ControlType::Button, "back-button").at({250, 250, 350, 350});
    // The panel is left unwatched on purpose: a click that lands on it must travel up to the front
    // window's root to be recorded.
    Node& panel = front->root->add(ControlType::Pane, "front-panel").at({200, 200, 600, 600});
    Node& front_button = panel.add(ControlType::Button, "front-button").at({250, 250, 350, 350});
    clicks.watch(back_button);
    clicks.watch(*front->root);
    clicks.watch(front_button);
  }

  // Returns the first name recorded for this click, or an empty string when no watched node
  // reacted. The back window's root is not watched, so a click on its bare area also gives an
  // empty string.
  std::string click_at(int x, int y) {
    clicks.log.clear();
    uia::click_at(x, y, 0);
    return clicks.log.empty() ? "" : clicks.log.front();
  }

  sim::TestScene scene;
  sim::Window* back = nullptr;
  sim::Window* front = nullptr;
  Clicks clicks;
};

TEST_F(HitTest, ClickReachesTopmostVisibleElement) {
  auto& desktop = platform::desktop();
  struct Step {
    const char* label;
    std::function<void()> change;
    int x, y;
    const char* expected;
  };
  // The steps build on each other: each one starts from the stacking and visibility the steps
  // before it left, so their order matters.
  const Step steps[] = {
      {"deepest element of the front window", [] {}, 300, 300, "front-button"},
      {"element without a handler passes the click up", [] {}, 500, 500, "front"},
      {"back window raised", [&] { desktop.bring_window_to_top(back->handle); }, 300, 300, "back-button"},
      {"outside the back window", [] {}, 500, 500, "front"},
      {"front window made topmost stays in front",
       [&] { desktop.set_window_pos(front->handle, platform::InsertAfter::Topmost, 0, 0, 0, 0,
                                    platform::swp::kNoMove | platform::swp::kNoSize); },
       300, 300, "front-button"},
      {"back raised again cannot pass a topmost window",
       [&] { desktop.bring_window_to_top(back->handle); }, 300, 300, "front-button"},
      {"hidden window lets the click through", [&] { desktop.show_window(front->handle, platform::ShowCommand::Hide); },
       300, 300, "back-button"},
      {"minimised window is not hit either",
       [&] {
         // The step before left the window hidden; showing it first makes minimising the only
         // reason it is missed.
         desktop.show_window(front->handle, platform::ShowCommand::ShowNormal);
         desktop.show_window(front->handle, platform::ShowCommand::Minimize);
       },
       300, 300, "back-button"},
      {"nothing there", [] {}, 1000, 900, ""},
  };
  for (const auto& step : steps) {
    step.change();
    EXPECT_EQ(click_at(step.x, step.y), step.expected) << step.label;
  }
}

TEST_F(HitTest, ClickActivatesItsWindowAndIgnoredClicksChangeNothing) {
  // The point lies in the back window alone, on an area without a handler: activation does not
  // depend on an element reacting.
  click_at(100, 100);
  EXPECT_EQ(platform::desktop().foreground_window(), back->handle);
  const auto order = platform::desktop().enum_windows();
  // The window list runs from the top of the stack down, so the earlier position is the higher
  // window.
  EXPECT_LT(std::find(order.begin(), order.end(), back->handle), std::find(order.begin(), order.end(), front->handle))
      << "raised above the other window";

  Node& button = *back->root->find_by_name("back-button");
  // The count is used up by the clicks it swallows, while the flag set further down keeps
  // swallowing them.
  button.clicks_to_ignore = 1;
  EXPECT_EQ(click_at(300, 300), "") << "first click ignored";
  EXPECT_EQ(click_at(300, 300), "back-button");
  button.ignores_clicks = true;
  EXPECT_EQ(click_at(300, 300), "");
}

TEST_F(HitTest, PressAndReleaseOnDifferentElementsIsNoClick) {
  auto& desktop = platform::desktop();
  desktop.set_cursor_pos(300, 300);
  desktop.mouse_event(platform::mouse::kLeftDown);
  // The release falls on the panel of the same window, so it is the change of element, not of
  // window, that cancels the click.
  desktop.set_cursor_pos(500, 500);
  desktop.mouse_event(platform::mouse::kLeftUp);
  EXPECT_TRUE(clicks.log.empty());
}

TEST_F(HitTest, ElementClickUsesTheCentreAndWaits) {
  Node& button = *front->root->find_by_name("front-button");
  scene.element(button).click();
  EXPECT_EQ(clicks.log, std::vector<std::string>{"front-button"});
  EXPECT_EQ(platform::desktop().cursor_pos(), (platform::Point{300, 300}));
  // Travel steps (10 ms each), the 50 ms press, then the 0.5 s pause.
  EXPECT_GE(scene.elapsed(), 0.55);
  // Travel may add at most 0.3 s, which is 30 steps of 10 ms; the tiny extra absorbs rounding in
  // the sum.
  EXPECT_LE(scene.elapsed(), 0.55 + 0.3 + 1e-9);

  // Placed directly: no travel, just the press and the pause.
  const double before = scene.elapsed();
  scene.element(button).click(false);
  EXPECT_NEAR(scene.elapsed() - before, 0.55, 1e-9);

  // An element without area cannot be clicked.
  Node& flat = front->root->add(ControlType::Button, "flat").at({10, 10, 10, 10});
  EXPECT_THROW(scene.element(flat).click(), uia::Error);
}

TEST(RowClick, ARowOutOfItsListsOrWindowsViewIsRefusedNotClickedThrough) {
  // A row scrolled partly out of view still reports its whole rectangle; a
  // click at its centre would reach whatever shows there instead.
  sim::TestScene scene{sim::DesktopScenario{}};
  // The sheet fills the screen behind the chat and is watched, so a click that falls through the
  // chat window would show up in the log.
  sim::Window& sheet = sim::add_window(scene.desktop(), "预算.xlsx", {0, 0, 1920, 1080}, "C:\\Office\\excel.exe");
  sim::Window& chat = sim::add_window(scene.desktop(), "chat", {100, 100, 500, 400});
  Node& root = *chat.root;
  Clicks clicks;
  clicks.watch(*sheet.root);
  clicks.watch(root.add(ControlType::Edit, "search box").at({100, 100, 300, 140}));
  clicks.watch(root.add(ControlType::Button, "send button").at({100, 340, 300, 400}));
  Node& list = root.add(ControlType::List, "list").at({100, 140, 300, 340});
  // A list drawn on past the window's bottom edge.
  Node& long_list = root.add(ControlType::List, "long list").at({300, 140, 500, 600});
  struct Case {
    Node& row;
    const char* clicked;  // what gets the click; "" when refused
  };
  auto row = [&](Node& in, const char* name, platform::Rect rect) -> Node& {
    Node& node = in.add(ControlType::ListItem, name).at(rect);
    clicks.watch(node);
    return node;
  };
  // A row is judged by its centre. The second row's centre is at y = (110 + 160) / 2 = 135, above
  // the list's top at 140 and inside the search box. The third's is at 345, below the list's
  // bottom at 340 and on the send button. The fourth's is at 405: inside the long list, yet below
  // the window's edge at 400.
  const Case cases[] = {
      {row(list, "in view", {100, 200, 300, 250}), "in view"},
      {row(list, "centre above the list", {100, 110, 300, 160}), ""},
      {row(list, "centre below the list", {100, 320, 300, 370}), ""},
      {row(long_list, "centre below the window", {300, 380, 500, 430}), ""},
      {row(long_list, "wholly below the window", {300, 420, 500, 470}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row.name);
    clicks.log.clear();
    const uia::Element element = scene.element(c.row);
    if (*c.clicked) {
      element.click();
    } else {
      EXPECT_THROW(element.click(), uia::Error);
      EXPECT_THROW(element.double_click(), uia::Error);
    }
    // Checked after refusals too: an exception alone would not show that no neighbour had already
    // received the click.
    EXPECT_EQ(clicks.log, *c.clicked ? std::vector<std::string>{c.clicked} : std::vector<std::string>{});
  }
}

TEST_F(HitTest, DoubleClickReachesTheDoubleClickReaction) {
  Node& button = *front->root->find_by_name("front-button");
  int doubles = 0;
  button.on_double_click = [&](Node&) { ++doubles; };
  // The pair gives one click reaction and one double-click reaction, not two clicks.
  scene.element(button).double_click();
  EXPECT_EQ(doubles, 1);
  EXPECT_EQ(clicks.log.size(), 1u) << "the first click of the pair is a click";
}

// The windows stand side by side, so only activation and focus decide where a key goes.
class KeysTest : public ::testing::Test {
 protected:
  KeysTest() {
    sim::Window& a = sim::add_window(scene.desktop(), "A", {0, 0, 400, 400});
    sim::Window& b = sim::add_window(scene.desktop(), "B", {500, 0, 900, 400});
    edit_a = &a.root->add(ControlType::Edit, "edit-a").at({10, 10, 300, 50});
    edit_b = &b.root->add(ControlType::Edit, "edit-b").at({510, 10, 800, 50});
  }
  sim::TestScene scene;
  Node* edit_a = nullptr;
  Node* edit_b = nullptr;
};

TEST_F(KeysTest, RawKeysReachTheFocusedElementOfTheWindowInFront) {
  auto& desktop = platform::desktop();
  scene.element(*edit_a).set_focus();
  // The character arrives with the key going down; the release adds nothing.
  desktop.unicode_key_event(U'x', false);
  desktop.unicode_key_event(U'x', true);
  EXPECT_EQ(*edit_a->value, "x");

  scene.element(*edit_b).send_keys("你好{Enter}");
  EXPECT_EQ(*edit_b->value, "你好");
  // Focus follows the window brought to the front; each window keeps its
  // own focused element.
  desktop.set_foreground_window(edit_a->window());
  desktop.unicode_key_event(U'y', false);
  EXPECT_EQ(*edit_a->value, "xy");
  EXPECT_EQ(*edit_b->value, "你好");

  // Ctrl stays down between calls until its own release, so A selects the whole text and the
  // single Delete removes both characters.
  desktop.key_event(platform::vk::kControl, false);
  desktop.key_event('A', false);
  desktop.key_event('A', true);
  desktop.key_event(platform::vk::kControl, true);
  desktop.key_event(platform::vk::kDelete, false);
  EXPECT_EQ(*edit_a->value, "");

  // Hidden windows take no keys.
  desktop.show_window(edit_a->window(), platform::ShowCommand::Hide);
  // Both are hidden, so no other edit field can take the key instead.
  desktop.show_window(edit_b->window(), platform::ShowCommand::Hide);
  desktop.unicode_key_event(U'z', false);
  EXPECT_EQ(*edit_a->value, "");
  EXPECT_EQ(*edit_b->value, "你好");
}

TEST_F(KeysTest, KeySequenceTypesCharactersTenMillisecondsApart) {
  // Ctrl+A and Back wipe the first two letters. The strokes are a, b, Ctrl+A, Back, two Chinese
  // characters, an opening brace, x and a closing brace: nine in all.
  scene.element(*edit_a).send_keys("ab{Ctrl}a{Back}测试{{}x{}}");
  EXPECT_EQ(*edit_a->value, "测试{x}");
  // 9 strokes 10 ms apart, then the 0.5 s pause.
  EXPECT_NEAR(scene.elapsed(), 9 * 0.01 + 0.5, 1e-9);
}

TEST(KeyParsing, BracesNameKeysAndModifiersHoldForTheNextKey) {
  using K = uia::KeyStroke::Kind;
  auto vk = [](std::uint8_t key, std::vector<std::uint8_t> mods = {}) {
    return uia::KeyStroke{K::VirtualKey, key, 0, std::move(mods)};
  };
  auto ch = [](char32_t c) { return uia::KeyStroke{K::Character, 0, c, {}}; };
  const std::uint8_t ctrl = platform::vk::kControl;
  struct Case {
    const char* keys;
    std::vector<uia::KeyStroke> strokes;
  };
  // A letter after a modifier becomes the virtual key of its capital, and names match in either
  // case. A modifier with nothing after it is pressed by itself. An unknown name or an unclosed
  // brace is typed as it stands, and a number after the name repeats the key.
  const Case cases[] = {
      {"{Ctrl}a", {vk('A', {ctrl})}},
      {"{Ctrl}a{Delete}", {vk('A', {ctrl}), vk(platform::vk::kDelete)}},
      {"{Enter}", {vk(platform::vk::kReturn)}},
      {"{Ctrl}{Enter}", {vk(platform::vk::kReturn, {ctrl})}},
      {"{Esc}", {vk(platform::vk::kEscape)}},
      {"{Ctrl}f", {vk('F', {ctrl})}},
      {"{ctrl}{shift}x", {vk('X', {ctrl, platform::vk::kShift})}},
      {"{Tab 3}", {vk(platform::vk::kTab), vk(platform::vk::kTab), vk(platform::vk::kTab)}},
      {"{F5}", {vk(0x74)}},
      {"Tom", {ch(U'T'), ch(U'o'), ch(U'm')}},
      {"测{Enter}", {ch(U'测'), vk(platform::vk::kReturn)}},
      {"a{b", {ch(U'a'), ch(U'{'), ch(U'b')}},
      {"{Foo}", {ch(U'{'), ch(U'F'), ch(U'o'), ch(U'o'), ch(U'}')}},
      {"{{}}", {ch(U'{'), ch(U'}')}},
      {"{}}", {ch(U'}')}},
      {"{Ctrl}", {vk(ctrl)}},
      {"😀", {ch(U'😀')}},
  };
  for (const auto& c : cases) EXPECT_EQ(uia::parse_keys(c.keys), c.strokes) << c.keys;
}

TEST(KeyParsing, LiteralTextTypesExactlyAsWritten) {
  // The samples hold key names, stray braces and a brace around Chinese text, which the parser
  // would otherwise read as special. After escaping, each stroke must be a plain character without
  // modifiers.
  for (std::string text : {"{Enter}", "a{Ctrl}b", "}{", "群{测试}", "plain"}) {
    std::u32string typed;
    for (const auto& stroke : uia::parse_keys(uia::literal_keys(text))) {
      ASSERT_EQ(stroke.kind, uia::KeyStroke::Kind::Character) << text;
      ASSERT_TRUE(stroke.modifiers.empty()) << text;
      typed.push_back(stroke.character);
    }
    // Compared by code point, since a stroke carries one whole character and not one byte.
    EXPECT_EQ(typed, text::decode(text));
  }
}

}  // namespace
