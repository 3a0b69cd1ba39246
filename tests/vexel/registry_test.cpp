// The outgoing-message registry: which echoes of the library's own messages
// are recognised, how often, for how long, and in which group.
#include "vexel/outgoing_message_registry.h"

#include <gtest/gtest.h>

#include "support/sim_scene.h"

namespace {

using vexel::OutgoingMessageRegistry;

TEST(OutgoingText, NormalisationTurnsSpecialSpacesAndRunsIntoOneSpace) {
  // A run may mix kinds: U+2005, a plain space and a tab side by side become one space, and white
  // space at either end goes.
  EXPECT_EQ(vexel::_normalize_message_text("  明天\u00a0见\u2005 \t各位\r\n 好 \u3000"), "明天 见 各位 好");
  EXPECT_EQ(vexel::_normalize_message_text(" \n\t "), "");
}

TEST(OutgoingText, ContainmentNeedsTwelveCharacters) {
  struct Case {
    const char* expected;
    const char* actual;
    bool same;
  };
  // A short text has to match as a whole, so "ok" is not found inside a longer one, and an empty
  // expected text matches nothing, not even another empty text.
  const Case cases[] = {
      {"ok", "ok", true},
      {"ok", "Kesu: ok thanks", false},
      {"", "", false},
      {"", "anything", false},
      // Eleven characters are not enough to be found inside another text.
      {"一二三四五六七八九十甲", "说：一二三四五六七八九十甲", false},
      // Twelve are, whichever of the two is the longer.
      {"一二三四五六七八九十甲乙", "说：一二三四五六七八九十甲乙。", true},
      {"Kesu: 一二三四五六七八九十甲乙", "一二三四五六七八九十甲乙", true},
      {"一二三四五六七八九十甲乙", "一二三四五六七八九十甲丙", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vexel::_is_same_outgoing_message(c.expected, c.actual), c.same) << c.expected << " / " << c.actual;
  }
}

class Registry : public ::testing::Test {
 protected:
  // Declared before the registry, so it is built first and destroyed last. Tests age records by
  // advancing its clock instead of sleeping.
  sim::TestScene scene;
  OutgoingMessageRegistry registry{60.0};
};

TEST_F(Registry, EchoWithPlainSpacesMatchesTheRecordedText) {
  registry.record("测试群", "会议改到\u00a0三点\n请准时");
  EXPECT_TRUE(registry.should_ignore("测试群", "会议改到 三点 请准时"));
}

TEST_F(Registry, EightHitsThenTheEchoCountsAsNew) {
  registry.record("测试群", "收到");
  // Without a count, a record is good for eight hits. No time passes here, so the ninth query
  // fails on the count and not on expiry.
  for (int hit = 1; hit <= 8; ++hit) EXPECT_TRUE(registry.should_ignore("测试群", "收到")) << "hit " << hit;
  EXPECT_FALSE(registry.should_ignore("测试群", "收到"));
}

TEST_F(Registry, HitsCanBeGivenAndEachRecordCountsItsOwn) {
  registry.record("测试群", "收到", 1);
  registry.record("测试群", "收到", 1);
  // A second record of the same text adds to the first instead of replacing it: 1 + 1 allows two
  // hits, and the third query fails.
  EXPECT_TRUE(registry.should_ignore("测试群", "收到"));
  EXPECT_TRUE(registry.should_ignore("测试群", "收到"));
  EXPECT_FALSE(registry.should_ignore("测试群", "收到"));
}

TEST_F(Registry, GroupsAreKeptApart) {
  registry.record("A群", "hello");
  EXPECT_FALSE(registry.should_ignore("B群", "hello"));
  EXPECT_FALSE(registry.should_ignore("a群", "hello")) << "names compare exactly";
  EXPECT_TRUE(registry.should_ignore("A群", "hello"));
}

TEST_F(Registry, RecordHoldsAtItsExpiryAndIsGoneJustAfter) {
  registry.record("测试群", "first");
  scene.clock().advance(60.0);
  EXPECT_TRUE(registry.should_ignore("测试群", "first"));
  // At an age of exactly 60.0 seconds the record still counted; one millisecond more puts it past
  // the limit.
  scene.clock().advance(0.001);
  EXPECT_FALSE(registry.should_ignore("测试群", "first"));
}

TEST_F(Registry, BlankTextIsNotRememberedButItsQueryStillDropsExpiredRecords) {
  registry.record("测试群", " \u00a0 \n");
  EXPECT_EQ(registry.size(), 0u);
  registry.record("测试群", "old");
  scene.clock().advance(30.0);
  registry.record("测试群", "new");
  scene.clock().advance(31.0);
  // By now "old" is 61 seconds old and "new" 31, against a lifetime of 60. The blank query matches
  // nothing, yet it must still prune.
  EXPECT_FALSE(registry.should_ignore("测试群", "  "));
  EXPECT_EQ(registry.size(), 1u) << "the expired front record went, the live one stayed";
  EXPECT_TRUE(registry.should_ignore("测试群", "new"));
}

}  // namespace
