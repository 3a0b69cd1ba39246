// The greeting monitor against the simulated WeChat and the test control
// plane: what it posts, under which event keys, and what it keeps in
// agent.db between passes.
#include "agent/monitors/new_friend_monitor.h"

#include <gtest/gtest.h>

#include "agent/monitors/auto_reply_rows.h"
#include "agent/monitors/tracking_retention.h"
#include "worker_wechat_fixture.h"

namespace {

using agent_test::PrintedLines;
using jsonx::json;
using testsupport::Reply;
using testsupport::TestControlPlane;

constexpr const char* GREETING = "以上是打招呼的消息";
constexpr const char* NEW_FRIENDS = TestControlPlane::NEW_FRIENDS;

class NewFriendMonitor : public ::testing::Test {
 protected:
  static sim::WeChatScenario scenario() {
    sim::WeChatScenario w;
    w.session("测试群", "测试群 Bob: 早上好").session("Ann", std::string("Ann ") + GREETING).session("Bob", "Bob 好的");
    return w;
  }

  agent_test::WorkerWeChat rig{scenario()};
  agent::RejectedEvents rejected;

  void pass() { agent::report_new_friend_greetings(rig.http, rig.base, rig.token, rig.db, true, rejected); }
  std::vector<std::string> keys() { return rig.event_keys(NEW_FRIENDS); }
};

TEST_F(NewFriendMonitor, FirstPassRecordsEveryRowAndPostsNothing) {
  PrintedLines out;
  pass();
  EXPECT_EQ(rig.cp.count(NEW_FRIENDS), 0u);
  EXPECT_EQ(rig.stored(agent::NEW_FRIEND_MARKERS_KEY),
            (json{{"session_item_测试群\\x1f0", {{"active", false}, {"generation", 0}}},
                  {"session_item_Ann\\x1f0", {{"active", true}, {"generation", 0}}},
                  {"session_item_Bob\\x1f0", {{"active", false}, {"generation", 0}}}}));
  EXPECT_EQ(out.starting_with("New-friend"),
            (std::vector<std::string>{"New-friend scan: 1 greeting session(s)",
                                      "New-friend marker baseline initialized: 1 session(s)"}));

  // A greeting already showing at the baseline is not new while it stays.
  pass();
  EXPECT_EQ(rig.cp.count(NEW_FRIENDS), 0u);
}

TEST_F(NewFriendMonitor, NewGreetingIsPostedUnderGenerationOneUntilItClears) {
  pass();
  rig.wechat().set_row_text("Bob", 0, std::string("Bob ") + GREETING);
  PrintedLines out;
  pass();
  pass();
  ASSERT_EQ(rig.posted(NEW_FRIENDS).size(), 2u);
  EXPECT_EQ(rig.posted(NEW_FRIENDS)[0], (json{{"name", "Bob"},
                                              {"session_automation_id", "session_item_Bob"},
                                              {"session_occurrence", 0},
                                              {"event_key", "session_item_Bob:0:1"}}));
  EXPECT_EQ(keys(), (std::vector<std::string>{"session_item_Bob:0:1", "session_item_Bob:0:1"}));
  EXPECT_EQ(out.starting_with("New-friend candidate"),
            (std::vector<std::string>{"New-friend candidate 'Bob': server HTTP 200",
                                      "New-friend candidate 'Bob': server HTTP 200"}));

  // The marker goes (the greeting was handled), then comes back: a new event.
  rig.wechat().set_row_text("Bob", 0, "Bob 你好");
  rig.wechat().set_row_text("Ann", 0, "Ann 谢谢");
  rig.cp.clear_recorded();
  PrintedLines cleared;
  pass();
  EXPECT_EQ(rig.cp.count(NEW_FRIENDS), 0u);
  EXPECT_EQ(cleared.starting_with("New-friend marker cleared"),
            (std::vector<std::string>{"New-friend marker cleared: 2 session(s)"}));

  rig.wechat().set_row_text("Bob", 0, std::string("Bob ") + GREETING);
  pass();
  EXPECT_EQ(keys(), (std::vector<std::string>{"session_item_Bob:0:2"}));
}

TEST_F(NewFriendMonitor, RowsAreToldApartByOccurrenceAndAnEmptyNameIsShownAsSuch) {
  pass();
  rig.wechat().add_row("Tom", std::string("Tom ") + GREETING, 0);
  rig.wechat().add_row("", GREETING, 1);
  rig.wechat().add_row("Tom", std::string("Tom ") + GREETING, 3);
  // A row without the session prefix neither counts nor shifts occurrences.
  rig.wechat().main_root()->find_by_id("session_list")->insert(2, uia::ControlType::ListItem, GREETING, "ad_banner");
  PrintedLines out;
  pass();

  EXPECT_EQ(keys(), (std::vector<std::string>{"session_item_Tom:0:1", "session_item_:0:1", "session_item_Tom:1:1"}));
  const auto bodies = rig.posted(NEW_FRIENDS);
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[1]["name"], "");
  EXPECT_EQ(bodies[2]["session_occurrence"], 1);
  EXPECT_EQ(out.starting_with("New-friend candidate"),
            (std::vector<std::string>{"New-friend candidate 'Tom': server HTTP 200",
                                      "New-friend candidate '（空昵称）': server HTTP 200",
                                      "New-friend candidate 'Tom': server HTTP 200"}));
  EXPECT_EQ(rig.stored(agent::NEW_FRIEND_MARKERS_KEY)["session_item_Tom\\x1f1"],
            (json{{"active", true}, {"generation", 1}}));
}

TEST_F(NewFriendMonitor, ANicknameWithALineBreakCannotForgeALineOfTheAgentLog) {
  pass();
  rig.wechat().add_row("Eve\nHeartbeat\u2028sent", std::string("Eve ") + GREETING, 0);
  PrintedLines out;
  pass();
  EXPECT_EQ(out.starting_with("New-friend candidate"),
            (std::vector<std::string>{"New-friend candidate 'Eve\\nHeartbeat\\u2028sent': server HTTP 200"}));
  EXPECT_TRUE(out.starting_with("Heartbeat").empty());
  EXPECT_EQ(rig.posted(NEW_FRIENDS).at(0)["name"], "Eve\nHeartbeat\u2028sent") << "the control plane gets the name as it is";
}

TEST_F(NewFriendMonitor, RefusalLeavesTheRowInactiveSoTheNextPassRaisesTheGeneration) {
  pass();
  rig.wechat().set_row_text("Bob", 0, std::string("Bob ") + GREETING);
  rig.cp.script("POST", NEW_FRIENDS, Reply::json(409, {{"detail", "welcome automation is off"}}), 2);
  PrintedLines out;
  pass();
  pass();
  pass();
  EXPECT_EQ(keys(), (std::vector<std::string>{"session_item_Bob:0:1", "session_item_Bob:0:2", "session_item_Bob:0:3"}));
  EXPECT_EQ(out.starting_with("New-friend candidate"),
            (std::vector<std::string>{"New-friend candidate 'Bob': welcome automation disabled",
                                      "New-friend candidate 'Bob': welcome automation disabled",
                                      "New-friend candidate 'Bob': server HTTP 200"}));
  EXPECT_EQ(rig.stored(agent::NEW_FRIEND_MARKERS_KEY)["session_item_Bob\\x1f0"],
            (json{{"active", true}, {"generation", 3}}));
}

TEST_F(NewFriendMonitor, FailedPostStoresNothingAndTheNextPassRepeatsTheSameKeys) {
  pass();
  const json baseline = rig.stored(agent::NEW_FRIEND_MARKERS_KEY);
  rig.wechat().set_row_text("Bob", 0, std::string("Bob ") + GREETING);
  rig.wechat().add_row("Cid", std::string("Cid ") + GREETING, 0);
  // The first event is accepted, the second fails: the pass ends unsaved.
  rig.cp.script("POST", NEW_FRIENDS, Reply::status_only(200));
  rig.cp.script("POST", NEW_FRIENDS, Reply::status_only(503));
  EXPECT_THROW(pass(), agent::ControlPlaneError);
  EXPECT_EQ(rig.stored(agent::NEW_FRIEND_MARKERS_KEY), baseline);

  pass();
  EXPECT_EQ(keys(), (std::vector<std::string>{"session_item_Cid:0:1", "session_item_Bob:0:1", "session_item_Cid:0:1",
                                              "session_item_Bob:0:1"}));
}

TEST_F(NewFriendMonitor, ScanThatCannotReadTheListPostsAndClearsNothing) {
  pass();
  rig.wechat().set_row_text("Bob", 0, std::string("Bob ") + GREETING);
  pass();
  const json before = rig.stored(agent::NEW_FRIEND_MARKERS_KEY);
  rig.cp.clear_recorded();

  // The list is gone: an empty scan, not a failure, and no marker counts as cleared.
  rig.wechat().main_root()->find_by_id("session_list")->automation_id = "session_list_hidden";
  PrintedLines out;
  const double started = rig.scene.elapsed();
  pass();
  EXPECT_EQ(rig.cp.count(NEW_FRIENDS), 0u);
  EXPECT_EQ(rig.stored(agent::NEW_FRIEND_MARKERS_KEY), before);
  EXPECT_EQ(out.starting_with("New-friend"), (std::vector<std::string>{"New-friend scan: 0 greeting session(s)"}));
  EXPECT_LT(rig.scene.elapsed() - started, 5.0) << "the list is given about a second, not a long search";
}

TEST(NewFriendMonitorUnavailable, WeChatNotRunningSkipsThePassAndKeepsNoBaseline) {
  sim::WeChatScenario w;
  w.running = false;
  agent_test::WorkerWeChat rig{w};
  agent::RejectedEvents rejected;
  PrintedLines out;
  agent::report_new_friend_greetings(rig.http, rig.base, rig.token, rig.db, true, rejected);
  EXPECT_EQ(out.starting_with("New-friend"),
            (std::vector<std::string>{"New-friend scan skipped: WeChat unavailable (WeChatNotFoundError)"}));
  EXPECT_FALSE(agent::get_state(rig.db, agent::NEW_FRIEND_MARKERS_KEY));
}

TEST(NewFriendMarkerMap, StoredValuesThatAreNotRecordsAreReadLeniently) {
  agent::MarkerMap map = agent::parse_marker_map(
      R"({"a\\x1f0": {"active": true}, "b\\x1f0": 7, "c\\x1f0": {"generation": 4}})");
  ASSERT_EQ(map.records.size(), 2u);
  EXPECT_TRUE(map.records["a\\x1f0"].active);
  EXPECT_EQ(map.records["a\\x1f0"].generation, 0);
  EXPECT_FALSE(map.records["c\\x1f0"].active);
  EXPECT_EQ(map.records["c\\x1f0"].generation, 4);
  EXPECT_TRUE(agent::parse_marker_map("not json").records.empty());
  EXPECT_TRUE(agent::parse_marker_map("[1, 2]").records.empty());

  // A stored record inactive at generation 4 whose marker shows posts generation 5.
  agent::MarkerMap stored = agent::parse_marker_map(R"({"session_item_X\\x1f0": {"generation": 4}})");
  auto changes = agent::advance_markers(stored, {{"session_item_X\\x1f0", "session_item_X", 0, true}}, 20000);
  ASSERT_EQ(changes.candidates.size(), 1u);
  EXPECT_EQ(changes.candidates[0].generation, 5);
}

// The maps of both kinds stay bounded: what has been out of sight longer
// than the retention, or past the count, goes, and the generations it had
// are never handed out again.
TEST(TrackingMaps, RecordsLongUnseenAreDroppedAndTheirGenerationsNeverReturn) {
  const long long day = 20000;
  const std::string gone = "session_item_Gone\\x1f0", here = "session_item_Here\\x1f0";
  agent::MarkerMap markers = agent::parse_marker_map(
      jsonx::dump(json{{gone, {{"active", false}, {"generation", 3}}}, {here, {{"active", false}, {"generation", 1}}}}));
  const std::vector<agent::GreetingEntry> scan{{here, "session_item_Here", 0, false}};
  agent::advance_markers(markers, scan, day);
  EXPECT_EQ(markers.records.at(gone).unseen_since, day);
  EXPECT_FALSE(markers.records.at(here).unseen_since);
  agent::advance_markers(markers, {}, day + 500);  // a scan that saw nothing ages nothing
  agent::advance_markers(markers, scan, day + agent::TRACKING_RETENTION_DAYS);
  EXPECT_TRUE(markers.records.count(gone));
  agent::advance_markers(markers, scan, day + agent::TRACKING_RETENTION_DAYS + 1);
  EXPECT_FALSE(markers.records.count(gone));
  EXPECT_EQ(agent::parse_marker_map(agent::dump_marker_map(markers)).dropped_generation, 3);
  const auto back = agent::advance_markers(markers, {{gone, "session_item_Gone", 0, true}}, day + 100);
  ASSERT_EQ(back.candidates.size(), 1u);
  EXPECT_EQ(back.candidates[0].generation, 4);

  jsonx::json rows = agent::parse_row_map(jsonx::dump(
      json{{"session_item_Gone\x1f" "0", {{"generation", 7}, {"signature", "a"}}}, {"junk", 5}}));
  const std::vector<agent::ConfiguredRow> seen{{"session_item_Here\x1f" "0", "Here", "session_item_Here", 0, "b", "hi"}};
  agent::advance_rows(rows, seen, day);
  EXPECT_EQ(rows["session_item_Gone\x1f" "0"]["unseen_since"], day);
  EXPECT_FALSE(rows.contains("junk"));
  agent::advance_rows(rows, seen, day + agent::TRACKING_RETENTION_DAYS + 1);
  EXPECT_FALSE(rows.contains("session_item_Gone\x1f" "0"));
  EXPECT_EQ(rows["dropped_generation"], 7);
  // Seen again, it starts a fresh baseline above every generation it had.
  const std::vector<agent::ConfiguredRow> returned{{"session_item_Gone\x1f" "0", "Gone", "session_item_Gone", 0, "c", "x"},
                                                   seen[0]};
  agent::advance_rows(rows, returned, day + 100);
  EXPECT_EQ(rows["session_item_Gone\x1f" "0"]["generation"], 7);

  // Past the count the longest unseen go first, whatever their age.
  agent::MarkerMap many;
  for (std::size_t i = 0; i < agent::TRACKING_MAX_UNSEEN; ++i) {
    many.records["session_item_" + std::to_string(i)] = agent::MarkerRecord{false, 1, day};
  }
  for (int i = 0; i < 5; ++i) many.records["session_item_old" + std::to_string(i)] = agent::MarkerRecord{false, 1, day - 1};
  agent::age_markers(many, {}, day);
  EXPECT_EQ(many.records.size(), agent::TRACKING_MAX_UNSEEN);
  EXPECT_FALSE(many.records.count("session_item_old0"));
  EXPECT_TRUE(many.records.count("session_item_999"));

  // The keys refused for good that the worker remembers are bounded too.
  agent::RejectedEvents rejected;
  for (std::size_t i = 0; i <= agent::RejectedEvents::MAX_REJECTED_EVENTS; ++i) rejected.add("k" + std::to_string(i));
  EXPECT_FALSE(rejected.contains("k0"));
  EXPECT_TRUE(rejected.contains("k1"));
  EXPECT_TRUE(rejected.contains("k" + std::to_string(agent::RejectedEvents::MAX_REJECTED_EVENTS)));
}

}  // namespace
