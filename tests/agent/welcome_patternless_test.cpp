// The welcome flows on a UI Automation client without patterns or SetFocus
// (as Wine 10's is): a chat row is verified by the open chat's title, a row
// whose name another row carries is not guessed at, and the member picker's
// tick shows in its confirm button.
#include <gtest/gtest.h>

#include "agent/command_dispatch.h"
#include "agent/commands/group_add.h"
#include "agent/commands/friend_requests.h"
#include "vexel/utils/sha256_hex.h"
#include "welcome_fixture.h"

namespace {

using agent_test::failure_of;
using agent_test::GREETING;
using agent_test::GROUP;
using agent_test::sent;
using agent_test::transcript_names;
using jsonx::json;
using Strings = std::vector<std::string>;

sim::DesktopScenario bare(sim::WeChatScenario w) {
  sim::DesktopScenario desktop;
  desktop.wechat = std::move(w);
  desktop.automation = sim::AutomationClient::like_wine();
  return desktop;
}

json added(const char* group) { return {{"status", "added"}, {"group_name", group}, {"invite_clicked", false}}; }

TEST(PatternlessWelcome, AGreetingIsConfirmedWelcomedAndInvited) {
  agent_test::WorkerWeChat rig{bare(agent_test::welcome_wechat())};
  const json result = agent::execute_command(
      "confirm_add_contact_and_welcome",
      {{"target", "Amy"}, {"message", "欢迎 Amy"}, {"auto_add_group", true}, {"group_name", GROUP}});
  EXPECT_EQ(result["welcome_sent"], true);
  EXPECT_EQ(result["group_add"], added(GROUP));
  EXPECT_EQ(transcript_names(rig.scene, "friend_added"), (Strings{"Amy"}));
  EXPECT_EQ(sent(rig.wechat()), (Strings{"Amy#0: 欢迎 Amy"}));
  EXPECT_EQ(transcript_names(rig.scene, "group_invited", "members"), (Strings{R"(["Amy"])"}));
  EXPECT_EQ(rig.wechat().chat_window_of("Amy"), 0u) << "no row was double-clicked";
  EXPECT_EQ(rig.wechat().chat_window_of(GROUP), 0u);
}

TEST(PatternlessWelcome, AnApprovedFriendIsWelcomedInTheNewChat) {
  agent_test::WorkerWeChat rig{bare(agent_test::welcome_wechat())};
  const json result = agent::execute_command(
      "approve_first_friend_and_welcome",
      {{"request_fingerprint", vexel::sha256_hex("Zoe 请求添加你为朋友 等待验证")}, {"message", "欢迎 Zoe"}});
  EXPECT_EQ(result["welcome_sent"], true);
  EXPECT_EQ(sent(rig.wechat()), (Strings{"Zoe#0: 欢迎 Zoe"}));
}

TEST(PatternlessWelcome, AGreetingRowNamedLikeAFriendsChatIsNotGuessedAt) {
  sim::WeChatScenario w;
  w.contact("Alice");
  w.session("Tom", "Tom 在吗").session("Tom", std::string("Tom ") + GREETING);
  agent_test::WorkerWeChat rig{bare(w)};
  const auto failure = failure_of("confirm_add_contact_and_welcome",
                                  {{"target", "Tom"}, {"message", "欢迎 Tom"}, {"session_occurrence", 1}});
  EXPECT_EQ(failure.message,
            "could not select greeting session: Tom (2 chat rows are named 'Tom' and WeChat shows no selection state "
            "to tell them apart)");
  EXPECT_TRUE(transcript_names(rig.scene, "selected", "chat").empty()) << "no row was clicked";
  EXPECT_TRUE(transcript_names(rig.scene, "friend_added").empty());
  EXPECT_TRUE(rig.wechat().sent().empty());
}

TEST(PatternlessWelcome, AGreetingRowReplacedMidFlowIsNotGuessedAt) {
  // Once the application is confirmed, Amy's row leaves the list and a new
  // greeting row named Amy shows at the top; Amy's chat is still open, so
  // its title would name the new row just as well.
  agent_test::WorkerWeChat rig{bare(agent_test::welcome_wechat())};
  sim::WeChat& wechat = rig.wechat();
  rig.scene.once_input_to("申请添加朋友", [&] {
    rig.scene.desktop().after(0.1, [&wechat] {
      wechat.remove_row("Amy", 0);
      wechat.add_row("Amy", std::string("Amy ") + GREETING, 0);
    });
  });
  const auto failure = failure_of("confirm_add_contact_and_welcome", {{"target", "Amy"}, {"message", "欢迎 Amy"}});
  EXPECT_EQ(failure.message, "contact was confirmed, but its session was not found: Amy");
  EXPECT_TRUE(wechat.sent().empty());
}

TEST(PatternlessWelcome, APickerRowThatCannotBeTickedIsSkipped) {
  // Alice is a member already: the picker shows her ticked, but cannot say
  // so; her row takes no tick, and the confirm button stays disabled.
  agent_test::WorkerWeChat rig{bare(agent_test::welcome_wechat())};
  vexel::WeChatClient wx;
  auto scope = wx.scope();
  EXPECT_EQ(agent::try_add_welcomed_friend_to_group(wx, GROUP, "Alice"),
            (json{{"status", "skipped"}, {"reason", "member_picker_confirm_disabled"}}));
  EXPECT_EQ(agent::try_add_welcomed_friend_to_group(wx, GROUP, "Tom"), added(GROUP));
  EXPECT_EQ(transcript_names(rig.scene, "group_invited", "members"), (Strings{R"(["Tom"])"}));
  EXPECT_FALSE(rig.wechat().group_invite().picker_open());
}

}  // namespace
