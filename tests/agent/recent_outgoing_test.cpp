#include "agent/recent_outgoing.h"

#include <gtest/gtest.h>

#include "agent_fixture.h"
#include "common/json.h"

namespace {

using agent::is_recent_outgoing_preview;
using agent::remember_recent_outgoing_message;
using agent_test::TempDir;
using agent_test::VirtualPlatform;

class RecentOutgoing : public ::testing::Test {
 protected:
  VirtualPlatform platform;
  TempDir dir;
  agent::Database db = agent::open_db(dir.path());

  jsonx::json stored() { return *jsonx::parse(agent::get_state(db, agent::RECENT_OUTGOING_KEY).value_or("null")); }
};

TEST_F(RecentOutgoing, EchoMatchesOnlySameTargetPrefixBothWaysAtEightCharacters) {
  remember_recent_outgoing_message(db, "  Alice ", "Hello there, see you at nine");
  remember_recent_outgoing_message(db, "Bob", "1234567");  // seven characters
  remember_recent_outgoing_message(db, "Carol", "早上好各位同事今天");  // nine characters

  struct Case {
    const char* target;
    const char* preview;
    bool echo;
  };
  const Case cases[] = {
      {"Alice", "Hello there, see you at nine", true},
      {"Alice", "Hellothere,seeyou\u3000at\tnine", true},         // differs only in whitespace
      {" Alice", "Hello there, se", true},                         // first part of the text
      {"Alice", "Hello there, see you at nine and more", true},    // begins with the whole text
      {"Alice", "Hello t", false},                                 // seven characters
      {"Alice", "Hello t h e", true},                              // eight after compaction
      {"Alice", "Hi there, see you at nine", false},
      {"Dave", "Hello there, see you at nine", false},             // other target
      {"Bob", "1234567", false},                                   // remembered text too short
      {"Bob", "12345678", false},
      {"Carol", "早上好各位同事今", true},                           // eight code points
      {"Carol", "早上好各位同事", false},                            // seven code points
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_recent_outgoing_preview(db, c.target, c.preview), c.echo)
        << c.target << " / " << c.preview;
  }
}

TEST_F(RecentOutgoing, RecordsHoldCompactTextTrimmedTargetAndTenMinuteExpiry) {
  const double now = platform.clock.wall();
  remember_recent_outgoing_message(db, " 群 A ", "line one\nline\u00a0two");
  remember_recent_outgoing_message(db, "x", " \t\u3000\n");  // all whitespace: no record
  const auto records = stored();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["target"], "群 A");
  EXPECT_EQ(records[0]["message"], "lineonelinetwo");
  EXPECT_DOUBLE_EQ(records[0]["expires_at"].get<double>(), now + 600.0);
  // Sorted keys, non-ASCII as itself.
  EXPECT_EQ(agent::get_state(db, agent::RECENT_OUTGOING_KEY)->find("\\u"), std::string::npos);
}

TEST_F(RecentOutgoing, KeepsTheNewestHundred) {
  for (int i = 0; i < 101; ++i) {
    remember_recent_outgoing_message(db, "t", "message number " + std::to_string(i));
    platform.clock.advance(1.0);
  }
  const auto records = stored();
  ASSERT_EQ(records.size(), 100u);
  EXPECT_EQ(records.front()["message"], "messagenumber1");
  EXPECT_EQ(records.back()["message"], "messagenumber100");
  EXPECT_FALSE(is_recent_outgoing_preview(db, "t", "message number 0"));
  EXPECT_TRUE(is_recent_outgoing_preview(db, "t", "message number 1"));
}

TEST_F(RecentOutgoing, ExpiresAfterTenMinutesAndIsPrunedOnNextRead) {
  remember_recent_outgoing_message(db, "t", "first text sent out");
  platform.clock.advance(300.0);
  remember_recent_outgoing_message(db, "t", "second text sent out");
  platform.clock.advance(299.9);
  EXPECT_TRUE(is_recent_outgoing_preview(db, "t", "first text sent out"));
  EXPECT_EQ(stored().size(), 2u);

  platform.clock.advance(0.1);  // exactly 600 seconds after the first
  EXPECT_FALSE(is_recent_outgoing_preview(db, "t", "first text sent out"));
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored()[0]["message"], "secondtextsentout");
}

TEST_F(RecentOutgoing, DamagedMemoryNeverFailsAndIsReplacedOnlyWhenRemembering) {
  struct Case {
    const char* stored;
    bool rewritten_by_echo_test;
  };
  const Case cases[] = {
      {"not json {", false},
      {R"({"an":"object"})", false},
      {R"([1, "text", null, {"message":"no expiry at all","target":"t"}, {"expires_at":"soon","message":"string expiry","target":"t"}])", true},
  };
  for (const auto& c : cases) {
    agent::set_state(db, agent::RECENT_OUTGOING_KEY, c.stored);
    EXPECT_FALSE(is_recent_outgoing_preview(db, "t", "no expiry at all")) << c.stored;
    const auto after = agent::get_state(db, agent::RECENT_OUTGOING_KEY);
    if (c.rewritten_by_echo_test) {
      EXPECT_EQ(after, "[]") << c.stored;
    } else {
      EXPECT_EQ(after, c.stored);
    }
    remember_recent_outgoing_message(db, "t", "fresh text after damage");
    EXPECT_EQ(stored().size(), 1u) << c.stored;
    EXPECT_TRUE(is_recent_outgoing_preview(db, "t", "fresh text after damage"));
  }
}

TEST_F(RecentOutgoing, RememberingNothingStillPrunes) {
  remember_recent_outgoing_message(db, "t", "an old text here");
  platform.clock.advance(601.0);
  remember_recent_outgoing_message(db, "t", "   ");
  EXPECT_EQ(agent::get_state(db, agent::RECENT_OUTGOING_KEY), "[]");
}

}  // namespace
