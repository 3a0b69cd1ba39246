// The locator's search rules and its timing on virtual time.
#include <gtest/gtest.h>

#include "platform/uia.h"
#include "support/sim_scene.h"

namespace {

using sim::ControlType;
using sim::Node;

class LocatorTest : public ::testing::Test {
 protected:
  LocatorTest() {
    sim::Window& w = sim::add_window(scene.desktop(), "Tool", {0, 0, 400, 300});
    root = w.root.get();
    // root
    //   Pane "a"
    //     Pane "b"
    //       Button "dup" (first)    depth 3
    //       Text "Tool"             depth 3
    //   Button "dup" (second)       depth 1
    Node& a = root->add(ControlType::Pane, "a");
    Node& b = a.add(ControlType::Pane, "b");
    b.add(ControlType::Button, "dup", "first", "QPushButton");
    b.add(ControlType::Text, "Tool", "title");
    root->add(ControlType::Button, "dup", "second", "QPushButton");
  }

  uia::Element start() { return scene.element(*root); }

  sim::TestScene scene;
  Node* root = nullptr;
};

uia::Conditions named(const std::string& name) {
  uia::Conditions c;
  c.name = name;
  return c;
}

TEST_F(LocatorTest, FirstMatchOfPreOrderWalkWithinDepth) {
  struct Case {
    const char* label;
    int max_depth;
    const char* expected;  // automation id, "" for none
  };
  const Case cases[] = {
      {"whole subtree: deep match in the first branch wins", uia::Locator::kUnlimitedDepth, "first"},
      {"depth 3 still reaches it", 3, "first"},
      {"depth 2 skips it and takes the shallow one", 2, "second"},
      {"depth 1", 1, "second"},
  };
  // The same for a client that reads one level at a time.
  for (const bool whole : {true, false}) {
    scene.desktop().automation_client.whole_subtrees = whole;
    for (const auto& c : cases) {
      uia::Locator locator(start(), named("dup"), c.max_depth);
      uia::Element found = locator.search_once();
      ASSERT_FALSE(found.empty()) << c.label << (whole ? "" : ", level by level");
      EXPECT_EQ(found.automation_id(), c.expected) << c.label << (whole ? "" : ", level by level");
    }
  }
}

// Where every element found costs, a search that finds its element reads
// nothing that comes after it in the walk.
TEST_F(LocatorTest, ALevelByLevelSearchReadsNothingPastItsMatch) {
  Node& big = root->add(ControlType::List, "big");
  for (int i = 0; i < 50; ++i) big.add(ControlType::ListItem, "row " + std::to_string(i));
  const auto reads = [&](bool whole) {
    scene.desktop().automation_client.whole_subtrees = whole;
    const long long before = scene.desktop().automation_reads_of(root->window());
    uia::Locator locator(start(), named("Tool"));
    EXPECT_EQ(locator.search_once().automation_id(), "title");
    return scene.desktop().automation_reads_of(root->window()) - before;
  };
  EXPECT_GT(reads(true), 50);
  EXPECT_LT(reads(false), 20);  // a, b and their children; none of the 50 rows
}

TEST_F(LocatorTest, LevelByLevelTakesTheShallowestMatchAndReadsNoDeeper) {
  struct Case {
    const char* label;
    const char* name;
    int max_depth;
    const char* expected;  // automation id, "" for none
    long long requests;    // one children read per element of each level read
  };
  const Case cases[] = {
      {"the shallow one wins over the first in pre-order", "dup", uia::Locator::kUnlimitedDepth, "second", 1},
      {"a deep match is read level by level", "Tool", uia::Locator::kUnlimitedDepth, "title", 4},
      {"nothing below the depth is read", "Tool", 2, "", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    uia::Locator locator(start(), named(c.name), c.max_depth, uia::Locator::Reading::LevelByLevel);
    const long long before = scene.desktop().automation_round_trips();
    const uia::Element found = locator.search_once();
    EXPECT_EQ(scene.desktop().automation_round_trips() - before, c.requests);
    EXPECT_EQ(found.empty() ? "" : found.automation_id(), c.expected);
  }
}

TEST_F(LocatorTest, StartElementItselfIsNeverTheMatch) {
  // The root window is named "Tool" too; the descendant is found instead.
  uia::Locator locator(start(), named("Tool"));
  EXPECT_EQ(locator.find(0).automation_id(), "title");
  // Below depth 3 there is no other "Tool": nothing, though the start matches.
  uia::Locator shallow(start(), named("Tool"), 2);
  EXPECT_TRUE(shallow.find(0).empty());
}

TEST_F(LocatorTest, ConditionsAreCombined) {
  struct Case {
    const char* label;
    uia::Conditions conditions;
    const char* expected;
  };
  uia::Conditions type_only;
  type_only.control_type = ControlType::Text;
  uia::Conditions type_and_name;
  type_and_name.control_type = ControlType::Pane;
  type_and_name.name = "b";
  uia::Conditions class_and_id;
  class_and_id.class_name = "QPushButton";
  class_and_id.automation_id = "second";
  uia::Conditions wrong_type;
  wrong_type.control_type = ControlType::Edit;
  wrong_type.name = "dup";
  uia::Conditions predicate;
  predicate.predicate = [](const uia::Element& e) { return e.automation_id() == "second"; };
  const Case cases[] = {
      {"type only", type_only, "title"},
      {"type and name", type_and_name, ""},
      {"class and id", class_and_id, "second"},
      {"wrong type", wrong_type, nullptr},
      {"extra predicate", predicate, "second"},
  };
  for (const auto& c : cases) {
    uia::Element found = uia::Locator(start(), c.conditions).find(0);
    if (!c.expected) {
      EXPECT_TRUE(found.empty()) << c.label;
    } else {
      ASSERT_FALSE(found.empty()) << c.label;
      EXPECT_EQ(found.automation_id(), c.expected) << c.label;
    }
  }
}

TEST_F(LocatorTest, EmptyStartSearchesFromTheDesktop) {
  uia::Conditions c;
  c.automation_id = "title";
  EXPECT_EQ(uia::Locator(uia::Element(), c).find(0).name(), "Tool");
}

TEST_F(LocatorTest, VanishedStartFindsNothingWithoutThrowing) {
  Node& a = *root->children()[0];
  uia::Element gone = scene.element(a);
  a.remove();
  uia::Locator locator(gone, named("dup"));
  EXPECT_FALSE(locator.exists(1.0));
  EXPECT_DOUBLE_EQ(scene.elapsed(), 1.0);
}

TEST_F(LocatorTest, ExistenceTestRetriesEveryHalfSecondUntilItsLimit) {
  struct Case {
    const char* label;
    double appears_at;  // < 0: never
    double limit;
    bool found;
    double elapsed;
    int searches;
  };
  const Case cases[] = {
      {"already there", 0.0, 5.0, true, 0.0, 1},
      {"appears after a delayed reaction", 1.2, 5.0, true, 1.5, 4},
      {"appears exactly at the limit", 2.0, 2.0, true, 2.0, 5},
      {"never, default limit", -1, 5.0, false, 5.0, 11},
      {"never, short limit below one interval", -1, 0.2, false, 0.2, 2},
      {"never, no waiting", -1, 0.0, false, 0.0, 1},
  };
  for (const auto& c : cases) {
    sim::TestScene local;
    sim::Window& w = sim::add_window(local.desktop(), "Tool", {0, 0, 400, 300});
    Node* window_root = w.root.get();
    if (c.appears_at == 0.0) {
      window_root->add(ControlType::Button, "late");
    } else if (c.appears_at > 0) {
      local.desktop().after(c.appears_at, [window_root] { window_root->add(ControlType::Button, "late"); });
    }
    int searches = 0;
    uia::Conditions counting;
    counting.predicate = [&](const uia::Element& e) {
      // Counted once per pass, at the window's first child.
      if (e.name() == "Tool") ++searches;
      return e.name() == "late";
    };
    uia::Locator locator(uia::Element(), counting);
    EXPECT_EQ(locator.exists(c.limit), c.found) << c.label;
    EXPECT_NEAR(local.elapsed(), c.elapsed, 1e-9) << c.label;
    EXPECT_EQ(searches, c.searches) << c.label;
  }
}

TEST_F(LocatorTest, UntestedUseSearchesTenSecondsThenFails) {
  uia::Locator missing(start(), named("never"));
  try {
    missing.element();
    FAIL() << "expected ElementNotFound";
  } catch (const uia::ElementNotFound& e) {
    EXPECT_EQ(errors::kind_name(e), "ElementNotFoundError");
    EXPECT_NE(std::string(e.what()).find("'never'"), std::string::npos);
  }
  EXPECT_DOUBLE_EQ(scene.elapsed(), 10.0);

  // An element that shows up within the ten seconds is returned then.
  Node* r = root;
  scene.desktop().after(7.2, [r] { r->add(ControlType::Edit, "later"); });
  uia::Locator later(start(), named("later"));
  EXPECT_EQ(later.element().control_type_name(), "EditControl");
  EXPECT_DOUBLE_EQ(scene.elapsed(), 10.0 + 7.5);
}

TEST_F(LocatorTest, TestedLocatorRemembersItsElement) {
  uia::Locator locator(start(), named("dup"));
  ASSERT_TRUE(locator.exists(0));
  uia::Element first = locator.element();
  // No new search: the remembered element comes back even after it vanished,
  // and reading it then reports the vanished element.
  root->children()[0]->remove();
  uia::Element again = locator.element();
  EXPECT_TRUE(again == first);
  EXPECT_THROW(again.name(), uia::ElementNotAvailable);
  EXPECT_DOUBLE_EQ(scene.elapsed(), 0.0);
}

}  // namespace
