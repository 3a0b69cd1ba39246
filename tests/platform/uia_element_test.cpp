// Element handles: properties, navigation, walks, patterns, and what
// reading a vanished element does.
#include <gtest/gtest.h>

#include <tuple>

#include "platform/desktop.h"
#include "platform/foreground.h"
#include "platform/platform.h"
#include "platform/uia.h"
#include "support/sim_scene.h"

namespace {

using sim::ControlType;
using sim::Node;

// Builds one "Editor" window with a list of two rows, an edit field and a check box. Tests change
// the simulated nodes directly through these pointers and read the result through uia elements, so
// they see both sides of the same tree. The scene also supplies the simulated time that elapsed()
// reports.
class ElementTest : public ::testing::Test {
 protected:
  ElementTest() {
    window = &sim::add_window(scene.desktop(), "Editor", {100, 100, 500, 400});
    Node& root = *window->root;
    list = &root.add(ControlType::List, "items", "item_list", "mmui::XTableView").at({100, 120, 300, 400});
    list->add(ControlType::ListItem, "one", "item_1").selectable_item().at({100, 120, 300, 150});
    // The second row starts out selected, which gives the selection tests one row of each state.
    list->add(ControlType::ListItem, "two", "item_2").selectable_item(true).at({100, 150, 300, 180});
    edit = &root.add(ControlType::Edit, "input", "input", "mmui::XTextEdit").at({300, 300, 500, 400});
    edit->value = "draft";
    check = &root.add(ControlType::CheckBox, "pin").with_toggle(uia::ToggleState::On).at({300, 120, 400, 140});
  }

  // Owns the window and nodes that the pointers below refer to; they are no use once their node is
  // gone.
  sim::TestScene scene;
  sim::Window* window = nullptr;
  Node* list = nullptr;
  Node* edit = nullptr;
  Node* check = nullptr;
};

TEST_F(ElementTest, PropertiesOfAWindowElement) {
  uia::Element root = uia::from_handle(window->handle);
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(root.name(), "Editor");
  EXPECT_EQ(root.control_type_name(), "WindowControl");
  EXPECT_EQ(root.native_window_handle(), window->handle);
  EXPECT_EQ(root.process_id(), window->pid);
  // A rectangle is left, top, right and bottom edge, not a position with a size.
  EXPECT_EQ(root.bounding_rectangle(), (platform::Rect{100, 100, 500, 400}));
  EXPECT_TRUE(root.parent() == uia::desktop_root());
  // No window gives an empty element and no exception, both for 0 and for a handle nothing has.
  EXPECT_TRUE(uia::from_handle(0).empty());
  EXPECT_TRUE(uia::from_handle(0xdead0).empty());

  uia::Element item = scene.element(*list->children()[0]);
  EXPECT_EQ(item.native_window_handle(), 0u) << "only the window's own element has a handle";
  EXPECT_EQ(item.process_id(), window->pid);
  // The runtime id tells siblings apart.
  EXPECT_NE(item.runtime_id(), scene.element(*list->children()[1]).runtime_id());
}

TEST_F(ElementTest, VanishedElementThrowsItsOwnError) {
  uia::Element item = scene.element(*list->children()[0]);
  // A copy refers to the same node, so it fails together with the original once the node is
  // removed.
  uia::Element copy = item;
  list->children()[0]->remove();
  EXPECT_THROW(item.name(), uia::ElementNotAvailable);
  EXPECT_THROW(copy.bounding_rectangle(), uia::ElementNotAvailable);
  EXPECT_THROW(item.children(), uia::ElementNotAvailable);
  EXPECT_THROW(item.selection_item(), uia::ElementNotAvailable);
  try {
    copy.click();
    FAIL();
  } catch (const std::exception& e) {
    // The reported kind has an "Error" suffix that the C++ class lacks, so the text is checked by
    // itself.
    EXPECT_EQ(errors::kind_name(e), "ElementNotAvailableError");
  }
  // The rest of the tree reads on.
  EXPECT_EQ(scene.element(*list).children().size(), 1u);
  // A whole window going away takes its elements with it.
  uia::Element input = scene.element(*edit);
  scene.desktop().destroy_window(window->handle);
  EXPECT_THROW(input.name(), uia::ElementNotAvailable);
  // A default-constructed element fails with the same error as a vanished one, so callers need to
  // handle just one case.
  EXPECT_THROW(uia::Element().name(), uia::ElementNotAvailable);
}

TEST_F(ElementTest, WalkGivesPreOrderWithDepths) {
  uia::Element root = uia::from_handle(window->handle);
  std::vector<std::pair<std::string, int>> seen;
  // The flag includes the starting element at depth 0. A limit of 1 stops at its children, so the
  // rows at depth 2 are missing.
  for (const auto& entry : root.walk(1, true)) seen.emplace_back(entry.element.name(), entry.depth);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"Editor", 0}, {"items", 1}, {"input", 1}, {"pin", 1}}));

  seen.clear();
  // Without the flag the start is left out, but depths still count from it and begin at 1.
  for (const auto& entry : root.walk(5)) seen.emplace_back(entry.element.name(), entry.depth);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{
                      {"items", 1}, {"one", 2}, {"two", 2}, {"input", 1}, {"pin", 1}}));

  // The visitor can stop the walk.
  int visited = 0;
  // Returning false ends the walk. The third visit compares 3 < 3, so three of the six elements
  // are seen.
  root.walk(5, true, [&](const uia::Element&, int) { return ++visited < 3; });
  EXPECT_EQ(visited, 3);
}

TEST_F(ElementTest, BatchedReadMatchesTheWalkInOneRoundTrip) {
  uia::Element root = uia::from_handle(window->handle);
  // The limit of 1 gives four entries and 5 gives all six, so a shallow and a full read are both
  // compared.
  for (int depth : {1, 5}) {
    SCOPED_TRACE(depth);
    std::vector<std::tuple<std::string, std::vector<int>, int>> walked;
    for (const auto& entry : root.walk(depth, true))
      walked.emplace_back(entry.element.name(), entry.element.runtime_id(), entry.depth);
    // Taken after the walk, which makes requests of its own that must not be counted.
    const long long before = scene.desktop().automation_round_trips();
    const auto entries = root.read_subtree(uia::kName | uia::kAutomationId | uia::kRuntimeId, depth, true);
    EXPECT_EQ(scene.desktop().automation_round_trips() - before, 1);
    std::vector<std::tuple<std::string, std::vector<int>, int>> read;
    for (const auto& entry : entries) read.emplace_back(entry.element.name(), entry.element.runtime_id(), entry.depth);
    // Names, runtime ids and depths all have to agree, and in the same order.
    EXPECT_EQ(read, walked);
    EXPECT_EQ(scene.desktop().automation_round_trips() - before, 1) << "names and RuntimeIds come from the read";
  }

  // Values are those of the read; a property not asked for, input and
  // patterns go to the element as it is now.
  std::vector<uia::Element> rows = scene.element(*list).children(uia::kName);
  ASSERT_EQ(rows.size(), 2u);
  // Changed after the read. The name was asked for and stays "one"; the automation id was not, so
  // it is fetched now and gives "item_9". live() leaves the stored values aside.
  list->children()[0]->name = "renamed";
  list->children()[0]->automation_id = "item_9";
  EXPECT_EQ(rows[0].name(), "one");
  EXPECT_EQ(rows[0].automation_id(), "item_9");
  EXPECT_EQ(rows[0].live().name(), "renamed");
  EXPECT_TRUE(rows[1].selection_item()->is_selected());
}

TEST_F(ElementTest, BatchedReadOfAnUnreadableOrBusyTree) {
  uia::Element root = uia::from_handle(window->handle);
  // An unreadable element is listed, its reads fail as before and its
  // branch is left out.
  list->unreadable = true;
  const auto entries = root.read_subtree(uia::kName, 5);
  // The list itself, the input and the check box. The two rows below the unreadable list are
  // missing.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_THROW(entries[0].element.name(), uia::ElementNotAvailable);
  EXPECT_EQ(entries[1].element.name(), "input");
  list->unreadable = false;

  // A time-out fails the whole request; the next one succeeds.
  list->children_time_outs = 1;
  // The single time-out is used up here, so no partial result comes back and the same call below
  // gets all five elements under the root.
  EXPECT_THROW(root.read_subtree(uia::kName, 5), uia::Error);
  EXPECT_EQ(root.read_subtree(uia::kName, 5).size(), 5u);

  list->children()[0]->remove();
  // The first row is already gone, so index 0 is now the former second one. The element is taken
  // while its node exists and outlives it.
  uia::Element gone = scene.element(*list->children()[0]);
  list->children()[0]->remove();
  EXPECT_THROW(gone.read_subtree(uia::kName, 1), uia::ElementNotAvailable);
  int visited = 0;
  // The visitor asks to go on at each visit, so a count of 0 means it was not called at all.
  // Unlike read_subtree above, the walk does not throw.
  gone.walk(1, true, uia::kName, [&](const uia::Element&, int) { return ++visited > 0; });
  EXPECT_EQ(visited, 0) << "a walk of an element gone before the read visits nothing";
}

TEST_F(ElementTest, PatternsArePresentOnlyWhereSupported) {
  uia::Element one = scene.element(*list->children()[0]);
  uia::Element two = scene.element(*list->children()[1]);
  // The pattern comes back empty where it is not supported, so it has to be tested before it is
  // used.
  ASSERT_TRUE(one.selection_item());
  EXPECT_FALSE(one.selection_item()->is_selected());
  EXPECT_TRUE(two.selection_item()->is_selected());
  EXPECT_FALSE(scene.element(*list).selection_item()) << "a list has no selection state of its own";

  // Selecting one row clears the other; the list allows a single selection.
  one.selection_item()->select();
  EXPECT_TRUE(one.selection_item()->is_selected());
  EXPECT_FALSE(two.selection_item()->is_selected());
  // This is simulated time and exact: the reads before it cost nothing, and the test does not
  // really wait.
  EXPECT_DOUBLE_EQ(scene.elapsed(), 0.5) << "Select waits 0.5 s";

  EXPECT_EQ(scene.element(*edit).value_pattern()->value(), "draft");
  EXPECT_FALSE(one.value_pattern());
  EXPECT_EQ(scene.element(*check).toggle_pattern()->toggle_state(), uia::ToggleState::On);
  EXPECT_FALSE(scene.element(*edit).toggle_pattern());
}

TEST_F(ElementTest, ClientWithoutPatternsOrSetFocus) {
  // Replaces the client with one that lacks the patterns and SetFocus. The nodes keep their state,
  // so what changes below is only what the client can report.
  scene.desktop().automation_client = sim::AutomationClient::like_wine();
  uia::Element two = scene.element(*list->children()[1]);
  EXPECT_FALSE(two.selection_item()) << "selected, but the client cannot say so";
  EXPECT_FALSE(scene.element(*edit).value_pattern());
  EXPECT_FALSE(scene.element(*check).toggle_pattern());
  // Asks for the selection in the batch as well. The answer is empty, not false: the second row is
  // in fact selected, and "unknown" must not be read as "not selected".
  const std::vector<uia::Element> rows = scene.element(*list).children(uia::kName | uia::kIsSelected);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FALSE(rows[1].cached_selection());
  EXPECT_FALSE(rows[1].selection_item());
  // ref() goes past the check for support, so the missing call shows itself as NotImplemented.
  EXPECT_THROW(two.ref()->is_selected(), uia::NotImplemented);
  EXPECT_THROW(two.ref()->select(), uia::NotImplemented);
  EXPECT_THROW(scene.element(*edit).ref()->value(), uia::NotImplemented);
  EXPECT_THROW(scene.element(*check).ref()->toggle_state(), uia::NotImplemented);
  EXPECT_TRUE(list->children()[1]->selected) << "nothing changed";

  // SetFocus: the one that may not click does nothing, the other clicks.
  scene.desktop().activate_window(window->handle);
  uia::Element input = scene.element(*edit);
  EXPECT_THROW(input.ref()->set_focus(), uia::NotImplemented);
  // This form gives up with false. The empty last_press below shows that it did not fall back to
  // the mouse.
  EXPECT_FALSE(input.set_focus_if_supported());
  EXPECT_FALSE(uia::focused_element() == input);
  EXPECT_FALSE(scene.desktop().last_press());
  input.set_focus();
  EXPECT_TRUE(uia::focused_element() == input);
  // The click lands in the middle of the edit field: halfway between 300 and 500, and between 300
  // and 400, is 400, 350.
  EXPECT_EQ(scene.desktop().last_press(), std::optional<platform::Point>(platform::Point{400, 350}));
}

TEST_F(ElementTest, ClickAndActivateMoveTheWindowToTheFront) {
  sim::Window& other = sim::add_window(scene.desktop(), "Other", {0, 0, 800, 600});
  EXPECT_EQ(platform::desktop().foreground_window(), 0u) << "nothing activated yet";
  scene.desktop().activate_window(other.handle);
  // The editor is now behind "Other", which covers it entirely.
  uia::Element input = scene.element(*edit);
  uia::Element root = uia::from_handle(window->handle);
  // Minimized as well as covered, so activate has to restore the window and not merely raise it.
  platform::desktop().show_window(window->handle, platform::ShowCommand::Minimize);
  EXPECT_TRUE(root.activate(0.3));
  EXPECT_EQ(platform::desktop().foreground_window(), window->handle);
  EXPECT_FALSE(platform::desktop().is_iconic(window->handle));
  // Equal to the wait passed in: nothing else in activate took simulated time.
  EXPECT_DOUBLE_EQ(scene.elapsed(), 0.3);

  platform::desktop().show_window(window->handle, platform::ShowCommand::Hide);
  // A hidden window has to be shown again before it can come to the front.
  EXPECT_TRUE(root.activate(0));
  EXPECT_TRUE(platform::desktop().is_window_visible(window->handle));

  input.click();
  EXPECT_TRUE(uia::focused_element() == input);
  // A row belongs to a window but is not one, so activate reports false and does not act on the
  // window around it.
  EXPECT_FALSE(scene.element(*list->children()[0]).activate()) << "not a window's own element";
}

TEST_F(ElementTest, ABackgroundCallerTakesTheForegroundOnlyTheDocumentedWay) {
  // The user works in another program; the agent has no window of its own.
  sim::Window& other = sim::add_window(scene.desktop(), "Other", {0, 0, 800, 600});
  scene.desktop().activate_window(other.handle);
  auto& desktop = platform::desktop();
  // The desktop refuses the plain request because the program asking is not the one in front.
  EXPECT_FALSE(desktop.set_foreground_window(window->handle));
  desktop.show_window(window->handle, platform::ShowCommand::Restore);
  EXPECT_EQ(desktop.foreground_window(), other.handle) << "restored behind, not activated";

  // A synthetic key press grants the next take, once.
  EXPECT_TRUE(platform::take_foreground(window->handle));
  EXPECT_EQ(desktop.foreground_window(), window->handle);
  scene.desktop().activate_window(other.handle);
  // The grant from the key press was spent on the first take, so the plain request fails as it did
  // at the start.
  EXPECT_FALSE(desktop.set_foreground_window(window->handle));
  // With the lock off the same call succeeds, which shows that the lock alone was the reason for
  // the refusals.
  scene.desktop().foreground_lock = false;
  EXPECT_TRUE(desktop.set_foreground_window(window->handle));
}

TEST_F(ElementTest, InputForTheGuardedProgramIsWithheldWhileAnotherWindowIsInFront) {
  sim::Window& other = sim::add_window(scene.desktop(), "Other", {0, 0, 800, 600});
  const auto pid = platform::desktop().window_process_id(window->handle);
  // The guard outlasts this call and covers input to elements of this process, so it is ended
  // explicitly at the bottom.
  platform::guard_input_to(pid);
  scene.desktop().activate_window(other.handle);
  uia::Element input = scene.element(*edit);

  // The click would land on "Other", which covers the editor.
  EXPECT_THROW(input.click(false), uia::Error);
  // Both forms of click are held back, and neither brings the editor forward to get around the
  // guard, as the next check shows.
  EXPECT_THROW(input.double_click(0), uia::Error);
  EXPECT_EQ(platform::desktop().foreground_window(), other.handle);
  // The refusal comes before any input is sent; a click sent first and reported afterwards would
  // be counted here.
  EXPECT_EQ(scene.desktop().lost_clicks(), 0);
  // Another program's elements are not held back.
  EXPECT_NO_THROW(scene.element(*other.root).click(false));

  ASSERT_TRUE(platform::take_foreground(window->handle));
  // The very call that threw above goes through once the guarded program is in front.
  EXPECT_NO_THROW(input.click(false));
  EXPECT_TRUE(uia::focused_element() == input);
  platform::end_input_guard(pid);
}

TEST(ControlTypeNames, MapBothWays) {
  struct Case {
    uia::ControlType type;
    const char* name;
  };
  const Case cases[] = {{uia::ControlType::Button, "ButtonControl"},     {uia::ControlType::Edit, "EditControl"},
                        {uia::ControlType::List, "ListControl"},         {uia::ControlType::ListItem, "ListItemControl"},
                        {uia::ControlType::ToolBar, "ToolBarControl"},   {uia::ControlType::Window, "WindowControl"},
                        {uia::ControlType::Pane, "PaneControl"},         {uia::ControlType::AppBar, "AppBarControl"}};
  for (const auto& c : cases) {
    EXPECT_EQ(uia::control_type_name(c.type), c.name);
    EXPECT_EQ(uia::control_type_from_name(c.name), c.type);
    std::string short_name = c.name;
    // Cuts the seven letters of "Control", so "ButtonControl" is looked up as "Button"; both
    // spellings must give the same type.
    short_name.resize(short_name.size() - 7);
    EXPECT_EQ(uia::control_type_from_name(short_name), c.type) << short_name;
  }
  EXPECT_EQ(uia::control_type_name(uia::ControlType::Unknown), "Control");
  // An unheard-of name gives nullopt rather than Unknown, so a misspelt name can be told from a
  // real type.
  EXPECT_EQ(uia::control_type_from_name("Gadget"), std::nullopt);
  EXPECT_EQ(uia::control_type_from_name(""), std::nullopt);
}

}  // namespace
