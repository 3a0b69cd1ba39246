// The operator takes the foreground back in the middle of a flow: no
// click, key or paste meant for WeChat may land in the operator's program.
#include <gtest/gtest.h>

#include <functional>

#include "agent/commands/friend_requests.h"
#include "agent/commands/group_add.h"
#include "vexel/client.h"
#include "welcome_fixture.h"

namespace {

using agent_test::GROUP;
using jsonx::json;

constexpr const char* EDITOR = "报价单.docx - Word";

// WeChat for the welcome flows, with the operator's editor covering the
// whole screen behind it.
sim::DesktopScenario desktop_with_editor() {
  sim::DesktopScenario desktop;
  desktop.wechat = agent_test::welcome_wechat();
  desktop.windows.push_back({EDITOR, "OpusApp", "C:\\Office\\WINWORD.EXE", true, {0, 0, 1920, 1080}});
  return desktop;
}

// Which click on WeChat's main window the steal follows.
using ClickTest = std::function<bool(agent_test::WorkerWeChat&)>;

// The n-th click on the main window.
ClickTest nth_click(int n) {
  auto seen = std::make_shared<int>(0);
  return [seen, n](agent_test::WorkerWeChat&) { return ++*seen == n; };
}

// A click on the main window's element named `name`.
ClickTest click_on(const std::string& name) {
  return [name](agent_test::WorkerWeChat& rig) {
    const sim::Node* node = rig.wechat().main_root()->find_by_name(name);
    const platform::Point at = rig.scene.desktop().cursor_pos();
    return node && node->rect.contains(at.x, at.y);
  };
}

struct Flow {
  const char* what;
  // The editor takes the foreground 0.3 s after this click, while the flow
  // waits for WeChat to react.
  ClickTest steal_after;
  // Runs the flow; whether it reported success.
  std::function<bool(agent_test::WorkerWeChat&)> run;
};

bool command_succeeds(const std::string& type, const json& payload) {
  try {
    agent::execute_command(type, payload);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TEST(FocusStolenMidFlow, NoInputMeantForWeChatReachesTheOperatorsProgram) {
  const std::vector<Flow> flows = {
      {"banner click of the add-contact flow", nth_click(1),
       [](agent_test::WorkerWeChat&) {
         return command_succeeds("confirm_add_contact_and_welcome", json{{"target", "Amy"}, {"message", "欢迎"}});
       }},
      {"confirm click of the verification window", click_on("前往验证"),
       [](agent_test::WorkerWeChat& rig) {
         const std::string zoe = rig.wechat().scenario().friend_requests.front().text;
         return command_succeeds("approve_first_friend_and_welcome",
                                 json{{"request_fingerprint", agent::request_fingerprint(zoe)}, {"message", "欢迎"}});
       }},
      {"add-tile click of the group add", click_on("聊天信息"),
       [](agent_test::WorkerWeChat&) {
         vexel::WeChatClient wx;
         auto scope = wx.scope();
         return agent::try_add_welcomed_friend_to_group(wx, GROUP, "Tom")["status"] == "added";
       }},
      {"Tab presses on the group's detail panel", click_on("聊天信息"),
       [](agent_test::WorkerWeChat&) {
         vexel::WeChatClient wx;
         auto scope = wx.scope();
         try {
           return wx.group_manager().set_group_nickname(GROUP, "小助手");
         } catch (const std::exception&) {
           return false;
         }
       }},
  };
  for (const Flow& flow : flows) {
    agent_test::WorkerWeChat rig(desktop_with_editor());
    rig.scene.once_input(
        [&rig, &flow](platform::WindowHandle window, const std::string& kind) {
          return kind == "click" && window == rig.wechat().main_window() && flow.steal_after(rig);
        },
        [&rig] { rig.scene.desktop().after(0.3, [&rig] { rig.wechat().steal_focus(EDITOR); }); });

    EXPECT_FALSE(flow.run(rig)) << flow.what;
    EXPECT_EQ(rig.scene.desktop().held_foreground(), rig.scene.desktop().find_window(std::nullopt, EDITOR))
        << flow.what << ": the steal happened";
    const auto stray = rig.scene.transcript().of("stray_input");
    EXPECT_TRUE(stray.empty()) << flow.what << ": " << (stray.empty() ? "" : stray.front().dump());
    EXPECT_TRUE(rig.scene.transcript().of("friend_added").empty()) << flow.what;
    EXPECT_TRUE(rig.scene.transcript().of("group_invited").empty()) << flow.what;
    EXPECT_TRUE(rig.scene.transcript().of("nickname_set").empty()) << flow.what;
    EXPECT_TRUE(rig.wechat().sent().empty()) << flow.what;
  }
}

}  // namespace
