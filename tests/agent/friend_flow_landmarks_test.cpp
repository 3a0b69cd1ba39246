// The landmark table against the simulated WeChat: the worker's friend
// flows (a greeting confirmed as a friend, a friend request approved, each
// welcomed and invited into a group) pass through states that show every
// landmark of their features, and no state calls one missing.
#include <gtest/gtest.h>

#include <set>

#include "agent/commands/friend_requests.h"
#include "agent/command_dispatch.h"
#include "support/landmark_watch.h"
#include "vexel/core/landmarks.h"
#include "welcome_fixture.h"

namespace {

using agent_test::GROUP;
using jsonx::json;
namespace f = vexel::landmarks::feature;

constexpr unsigned kFriendFeatures = f::GREETING_MONITOR | f::FRIEND_REQUESTS | f::ADD_CONTACT | f::MEMBER_PICKER;
// A group that asks to confirm each invitation.
constexpr const char* CONFIRMING_GROUP = "确认群";

sim::WeChatScenario wechat() {
  sim::WeChatScenario w = agent_test::welcome_wechat();
  w.group(CONFIRMING_GROUP, {"Alice"});
  w.groups.back().invite_confirm = true;
  w.session(CONFIRMING_GROUP, std::string(CONFIRMING_GROUP) + " Alice: 好");
  return w;
}

// The payload of a welcome that invites into the confirming group.
json welcome(json payload) {
  payload.update(json{{"message", "欢迎"}, {"auto_add_group", true}, {"group_name", CONFIRMING_GROUP}});
  return payload;
}

TEST(FriendFlowLandmarks, TheFriendFlowsMeetEveryLandmarkOfTheirFeaturesAndNoneIsMissing) {
  struct Case {
    const char* flow;
    // Commands before the welcome, which opens the way to it.
    std::vector<std::pair<const char*, json>> before;
    const char* command;
    json payload;
  };
  const Case cases[] = {
      {"a greeting confirmed as a friend", {{"start_add_contact_flow", json{{"target", "Amy"}}}},
       "confirm_add_contact_and_welcome", welcome(json{{"target", "Amy"}})},
      {"a friend request approved", {}, "approve_first_friend_and_welcome",
       welcome(json{{"request_fingerprint", agent::request_fingerprint("Zoe 请求添加你为朋友 等待验证")}})},
  };
  std::set<std::string> found, missing;
  for (const auto& c : cases) {
    agent_test::WorkerWeChat rig(wechat());
    testsupport::LandmarkWatch watch(rig.scene);
    for (const auto& [command, payload] : c.before) agent::execute_command(command, payload);
    const json result = agent::execute_command(c.command, c.payload);
    EXPECT_EQ(result["group_add"]["invite_clicked"], true) << c.flow << ": " << result.dump();
    watch.look();
    found.insert(watch.found().begin(), watch.found().end());
    for (const auto& m : watch.missing()) missing.insert(std::string(c.flow) + ": " + m);
  }
  EXPECT_EQ(missing, std::set<std::string>{});
  for (const auto* landmark : vexel::landmarks::ALL) {
    if (landmark->features & kFriendFeatures) EXPECT_TRUE(found.count(std::string(landmark->id))) << landmark->id;
  }
}

}  // namespace
