// The add-contact commands against the simulated WeChat: what WeChat ends
// up with (a friend added, the welcome where it belongs, the invitation),
// what the command answers, and what it leaves untouched when it fails.
#include "agent/commands/add_contact.h"

#include <gtest/gtest.h>

#include "agent/commands/profile_popup.h"
#include "welcome_fixture.h"

namespace {

using agent_test::failure_of;
using agent_test::GREETING;
using agent_test::GROUP;
using agent_test::sent;
using agent_test::transcript_names;
using jsonx::json;

constexpr const char* CONFIRM = "confirm_add_contact_and_welcome";
constexpr const char* WELCOME = "欢迎你，Amy！";

json confirm_payload(json extra = json::object()) {
  json payload{{"target", "Amy"}, {"message", std::string("  ") + WELCOME + " "}};
  payload.update(extra);
  return payload;
}

class AddContact : public ::testing::Test {
 protected:
  explicit AddContact(sim::WeChatScenario w = agent_test::welcome_wechat()) : rig(w) {}
  agent_test::WorkerWeChat rig;
  sim::WeChat& wechat() { return rig.wechat(); }
  std::vector<std::string> added() { return transcript_names(rig.scene, "friend_added"); }
  std::vector<std::string> selected() { return transcript_names(rig.scene, "selected", "chat"); }
};

TEST_F(AddContact, ConfirmAddsTheFriendWelcomesAndInvitesIntoTheGroup) {
  const json result = agent::execute_command(
      CONFIRM, confirm_payload({{"session_automation_id", "session_item_Amy"},
                                {"session_occurrence", 0},
                                {"auto_add_group", true},
                                {"group_name", std::string(" ") + GROUP}}));
  EXPECT_EQ(result, (json{{"target", "Amy"},
                          {"confirm_clicked", true},
                          {"confirmation_page_still_visible", false},
                          {"welcome_sent", true},
                          {"group_add", {{"status", "added"}, {"group_name", GROUP}, {"invite_clicked", false}}}}));
  EXPECT_EQ(added(), (std::vector<std::string>{"Amy"}));
  EXPECT_EQ(sent(wechat()), (std::vector<std::string>{std::string("Amy#0: ") + WELCOME}));
  const auto invited = rig.scene.transcript().of("group_invited");
  ASSERT_EQ(invited.size(), 1u);
  EXPECT_EQ(invited[0]["group"], GROUP);
  EXPECT_EQ(invited[0]["members"], nlohmann::ordered_json::array({"Amy"}));
  // WeChat is left as it was found: no picker, no panel, no dialogs.
  EXPECT_FALSE(wechat().group_invite().picker_open());
  EXPECT_FALSE(wechat().search().group_panel_open());
  EXPECT_EQ(wechat().contacts().apply_window(), 0u);
  EXPECT_EQ(wechat().contacts().profile_popup(), 0u);
}

TEST_F(AddContact, ConfirmWithoutGroupAddReportsItDisabledAndTouchesNoGroup) {
  const json result = agent::execute_command(CONFIRM, confirm_payload());
  EXPECT_EQ(result["group_add"], (json{{"status", "disabled"}}));
  EXPECT_EQ(sent(wechat()), (std::vector<std::string>{std::string("Amy#0: ") + WELCOME}));
  EXPECT_TRUE(rig.scene.transcript().of("group_invited").empty());
  EXPECT_EQ(selected(), (std::vector<std::string>{"Amy"})) << "the group's chat was never opened";
}

TEST_F(AddContact, ConfirmPayloadsThatFailValidationTouchNothing) {
  struct Case {
    json payload;
    std::string message;
  };
  const std::string needs = "confirm_add_contact_and_welcome payload requires target and message";
  const std::vector<Case> cases = {
      {json{{"message", "hi"}}, needs},
      {json{{"target", "Amy"}, {"message", "   "}}, needs},
      {json{{"target", 5}, {"message", "hi"}}, needs},
      {confirm_payload({{"session_automation_id", "abc"}}), "session_automation_id must start with session_item_"},
      {json{{"target", " "}, {"message", "hi"}, {"session_automation_id", "abc"}}, needs},
      {confirm_payload({{"session_occurrence", -1}}), "session_occurrence must be a non-negative integer"},
      {confirm_payload({{"session_occurrence", 1.5}}), "session_occurrence must be a non-negative integer"},
      {confirm_payload({{"session_occurrence", "0"}}), "session_occurrence must be a non-negative integer"},
  };
  for (const auto& c : cases) {
    const auto failure = failure_of(CONFIRM, c.payload);
    EXPECT_EQ(failure.kind, "ValueError") << c.payload.dump();
    EXPECT_EQ(failure.message, c.message) << c.payload.dump();
  }
  // Every step in WeChat (connecting, a tab click) takes time; none passed.
  EXPECT_EQ(rig.scene.elapsed(), 0.0) << "WeChat was touched";
  EXPECT_TRUE(selected().empty());
  EXPECT_TRUE(added().empty());
}

TEST_F(AddContact, AnEmptyAutomationIdIsTheTargetsRowAndANullOccurrenceSearches) {
  const json result = agent::execute_command(
      CONFIRM, confirm_payload({{"session_automation_id", ""}, {"session_occurrence", nullptr}}));
  EXPECT_EQ(result["welcome_sent"], true);
  EXPECT_EQ(added(), (std::vector<std::string>{"Amy"}));
}

TEST_F(AddContact, OccurrenceNoLongerAvailableFailsBeforeAnyClick) {
  const auto failure = failure_of(CONFIRM, confirm_payload({{"session_occurrence", 1}}));
  EXPECT_EQ(failure.kind, "RuntimeError");
  EXPECT_EQ(failure.message, "greeting session occurrence is no longer available: Amy");
  EXPECT_TRUE(selected().empty());
  EXPECT_TRUE(added().empty());
  EXPECT_TRUE(wechat().sent().empty());
}

TEST_F(AddContact, AnApplicationWindowLeftOpenIsClosedAndTheFlowOpensItsOwnFromTheGreetingRow) {
  agent::execute_command("start_add_contact_flow", json{{"target", "Amy"}});
  ASSERT_NE(wechat().contacts().apply_window(), 0u);
  // Meanwhile someone looks at another chat.
  rig.scene.element(*wechat().row_node("Tom", 0)).click();
  const std::size_t before = rig.scene.transcript().lines().size();

  const json result = agent::execute_command(CONFIRM, confirm_payload());
  EXPECT_EQ(result["confirm_clicked"], true);
  // Amy's row is selected before anything is confirmed, and welcomed after.
  std::vector<std::string> events;
  const auto lines = rig.scene.transcript().lines();
  for (std::size_t i = before; i < lines.size(); ++i) {
    events.push_back(lines[i]["event"].get<std::string>() + " " + lines[i].value("name", lines[i].value("chat", "")));
  }
  EXPECT_EQ(events, (std::vector<std::string>{"selected Amy", "friend_added Amy", "sent Amy"}));
}

// Scenes of a command for Amy meeting what an earlier attempt left behind.
class AddContactAfterAnEarlierAttempt : public AddContact {
 protected:
  static sim::WeChatScenario scenario(const char* kind) {
    sim::WeChatScenario w = agent_test::welcome_wechat();
    w.session("Kim", std::string("Kim ") + GREETING);
    w.open_windows.push_back({kind, "Kim"});
    return w;
  }
  AddContactAfterAnEarlierAttempt() : AddContact(scenario("apply")) {}
};

TEST_F(AddContactAfterAnEarlierAttempt, AStaleApplicationWindowForSomeoneElseIsClosedNotConfirmed) {
  ASSERT_NE(wechat().contacts().apply_window("Kim"), 0u);
  const json result = agent::execute_command(CONFIRM, confirm_payload());
  EXPECT_EQ(result["welcome_sent"], true);
  EXPECT_EQ(added(), (std::vector<std::string>{"Amy"})) << "Kim's application was never confirmed";
  EXPECT_EQ(sent(wechat()), (std::vector<std::string>{std::string("Amy#0: ") + WELCOME}));
  EXPECT_EQ(wechat().contacts().apply_window(), 0u);
}

TEST_F(AddContactAfterAnEarlierAttempt, AStaleWindowThatWillNotCloseFailsTheCommandBeforeAnyClick) {
  {
    // The client ignores WM_CLOSE on it.
    auto guard = rig.scene.desktop().lock();
    rig.scene.desktop().window(wechat().contacts().apply_window("Kim"))->on_message = nullptr;
  }
  const auto failure = failure_of(CONFIRM, confirm_payload());
  EXPECT_EQ(failure.message, "a stale add-contact application window could not be closed");
  EXPECT_TRUE(selected().empty());
  EXPECT_TRUE(added().empty());
}

// Two chats named Tom: a friend's ("Tom 在吗", first) and a stranger's
// greeting (second).
class AddContactTwoToms : public AddContact {
 protected:
  static sim::WeChatScenario scenario() {
    sim::WeChatScenario w;
    w.contact("Alice");
    w.group(GROUP, {"Alice"});
    w.session(GROUP, std::string(GROUP) + " Alice: 早").session("Tom", "Tom 在吗").session("Tom", std::string("Tom ") + GREETING);
    return w;
  }
  AddContactTwoToms() : AddContact(scenario()) {}
  json tom(json extra = json::object()) {
    json payload{{"target", "Tom"}, {"message", "欢迎 Tom"}, {"session_occurrence", 1}};
    payload.update(extra);
    return payload;
  }
  int greeting_chat = wechat().chat_id_of("Tom", 1);
  std::vector<int> chats_sent_to() {
    std::vector<int> out;
    for (const auto& s : wechat().sent()) out.push_back(s.chat_id);
    return out;
  }
};

TEST_F(AddContactTwoToms, AMessageThatReordersTheRowsDoesNotSendTheWelcomeToTheFriend) {
  // Once the application is confirmed, the greeting lifts to the top: the
  // friend's chat is now the second row named Tom.
  rig.scene.once_input_to("申请添加朋友", [this] {
    rig.scene.desktop().after(0.1, [this] { wechat().move_row("Tom", 1, 0); });
  });
  const json result = agent::execute_command(CONFIRM, tom());
  EXPECT_EQ(result["welcome_sent"], true);
  EXPECT_EQ(chats_sent_to(), (std::vector<int>{greeting_chat}));
}

TEST_F(AddContactTwoToms, AGreetingRowReplacedMidFlowIsNotGuessedAt) {
  // After the confirm the greeting chat's row is gone and a greeting row
  // named Tom is shown anew at the top: the second Tom is now the friend.
  rig.scene.once_input_to("申请添加朋友", [this] {
    rig.scene.desktop().after(0.1, [this] {
      wechat().remove_row("Tom", 1);
      wechat().add_row("Tom", std::string("Tom ") + GREETING, 0);
    });
  });
  const auto failure = failure_of(CONFIRM, tom());
  EXPECT_EQ(failure.message, "contact was confirmed, but its session was not found: Tom");
  EXPECT_TRUE(wechat().sent().empty());
}

TEST_F(AddContactTwoToms, AGreetingRowThatNoLongerShowsTheGreetingIsNotWelcomed) {
  rig.scene.once_input_to("申请添加朋友",
                          [this] { rig.scene.desktop().after(0.1, [this] { wechat().set_row_text("Tom", 1, "Tom 在吗？"); }); });
  const auto failure = failure_of(CONFIRM, tom());
  EXPECT_EQ(failure.message, "confirmed contact's session no longer shows the greeting: Tom");
  EXPECT_TRUE(wechat().sent().empty());
}

TEST_F(AddContactTwoToms, ARowReportedAsTheGreetingThatIsNoLongerOneIsNotTouched) {
  // The rows traded places after the greeting was reported.
  wechat().move_row("Tom", 1, 0);
  const auto failure = failure_of(CONFIRM, tom());
  EXPECT_EQ(failure.message, "greeting session no longer shows the greeting: Tom");
  EXPECT_TRUE(selected().empty());
  EXPECT_TRUE(added().empty());
}

TEST_F(AddContact, ConfirmClickThatLeavesTheWindowOpenIsReportedAndTheWelcomeStillGoes) {
  wechat().contacts().faults.apply_window_stays_open = true;
  const json result = agent::execute_command(CONFIRM, confirm_payload());
  EXPECT_EQ(result["confirmation_page_still_visible"], true);
  EXPECT_EQ(result["welcome_sent"], true);
  EXPECT_EQ(sent(wechat()).size(), 1u);
}

TEST_F(AddContact, ProfilePopupThatNeverOpensOrAnAddClickWithoutEffectFailTheConfirm) {
  wechat().contacts().faults.no_profile_popup = true;
  auto failure = failure_of(CONFIRM, confirm_payload());
  EXPECT_EQ(failure.message, "profile popup appeared but add-contact button was not found");

  wechat().contacts().faults.no_profile_popup = false;
  wechat().contacts().faults.ignored_add_friend_clicks = 1;
  failure = failure_of(CONFIRM, confirm_payload());
  EXPECT_EQ(failure.message, "add-contact confirmation page did not open: button click had no visible effect");
  EXPECT_TRUE(added().empty());
  EXPECT_TRUE(wechat().sent().empty());
}

TEST_F(AddContact, UnconfirmedWelcomeFailsTheCommandAfterTheGroupAddHappened) {
  rig.scene.desktop().clipboard().held_by_other = true;
  const auto failure =
      failure_of(CONFIRM, confirm_payload({{"auto_add_group", true}, {"group_name", GROUP}}));
  EXPECT_EQ(failure.kind, "RuntimeError");
  EXPECT_EQ(failure.message, "vexel did not confirm that the welcome message was sent");
  EXPECT_EQ(added(), (std::vector<std::string>{"Amy"}));
  EXPECT_EQ(rig.scene.transcript().of("group_invited").size(), 1u);
  EXPECT_TRUE(wechat().sent().empty());
}

TEST_F(AddContact, AWelcomeWhosePasteIsWithheldStillRunsTheGroupAddAndFailsWithTheFlowsMessage) {
  // A clipboard manager pops up over WeChat as the welcome is copied, so
  // the paste that follows is withheld.
  sim::Window& popup = sim::add_window(rig.scene.desktop(), "Clipboard", {0, 0, 300, 200});
  auto& clipboard = rig.scene.desktop().clipboard();
  clipboard.on_write = [&] {
    clipboard.on_write = nullptr;
    rig.scene.desktop().activate_window(popup.handle);
  };
  const auto failure = failure_of(CONFIRM, confirm_payload({{"auto_add_group", true}, {"group_name", GROUP}}));
  EXPECT_EQ(failure.kind, "RuntimeError");
  EXPECT_EQ(failure.message, "vexel did not confirm that the welcome message was sent");
  EXPECT_TRUE(wechat().sent().empty());
  EXPECT_EQ(rig.scene.transcript().of("group_invited").size(), 1u) << "the group add ran whatever the send answered";
}

class AddContactSmallWindow : public AddContact {
 protected:
  static sim::WeChatScenario scenario() {
    sim::WeChatScenario w = agent_test::welcome_wechat();
    w.apply_window_width = 300;
    w.apply_window_height = 600;
    return w;
  }
  AddContactSmallWindow() : AddContact(scenario()) {}
};

TEST_F(AddContactSmallWindow, ApplicationWindowOfUnexpectedSizeIsNotClicked) {
  const auto failure = failure_of(CONFIRM, confirm_payload());
  EXPECT_EQ(failure.kind, "RuntimeError");
  EXPECT_EQ(failure.message, "unexpected add-contact window size: 300x600");
  EXPECT_TRUE(added().empty());
  EXPECT_NE(wechat().contacts().apply_window(), 0u) << "left open for a later attempt";
}

TEST(BannerClickPoint, IsAQuarterOfThePaneRightOfTheListWithinItsBounds) {
  struct Case {
    platform::Rect list, main;
    platform::Point expected;
  };
  const std::vector<Case> cases = {
      {{100, 80, 400, 700}, {0, 0, 1000, 800}, {550, 95}},   // pane 600: 150
      {{100, 80, 400, 700}, {0, 0, 600, 800}, {470, 95}},    // pane 200: at least 70
      {{100, 80, 400, 700}, {0, 0, 1400, 800}, {560, 95}},   // pane 1000: at most 160
      {{100, 80, 400, 700}, {0, 0, 400, 800}, {470, 95}},    // no pane: at least 1 pixel, offset 70
      {{100, 80, 400, 700}, {0, 0, 702, 800}, {475, 95}},    // pane 302: 75.5 truncated
  };
  for (const auto& c : cases) EXPECT_EQ(agent::banner_click_point(c.list, c.main), c.expected);
}

TEST_F(AddContact, StartOpensTheApplicationWindowFromTheGreetingRow) {
  const json result = agent::execute_command("start_add_contact_flow", json{{"target", " Amy "}});
  EXPECT_EQ(result, (json{{"target", "Amy"},
                          {"profile_banner_click", {{"x", 670}, {"y", 175}}},
                          {"application_page_opened", true},
                          {"button_automation_id", agent::ADD_FRIEND_BUTTON_ID}}));
  EXPECT_NE(wechat().contacts().apply_window(), 0u);
  EXPECT_TRUE(added().empty()) << "nothing is confirmed yet";
}

TEST_F(AddContact, StartFailuresCarryTheirDiagnostics) {
  EXPECT_EQ(failure_of("start_add_contact_flow", json{{"target", ""}}).message,
            "start_add_contact_flow payload requires target");
  EXPECT_EQ(failure_of("start_add_contact_flow", json{{"target", "Zed"}}).message, "greeting session not found: Zed");

  wechat().contacts().faults.no_profile_popup = true;
  EXPECT_EQ(failure_of("start_add_contact_flow", json{{"target", "Amy"}}).message,
            "profile popup did not appear; diagnostics="
            R"({"main_rect":[200,100,1200,820],"session_rect":[260,160,510,820],"banner_click":[670,175]})");
}

TEST_F(AddContact, AnAddFriendPressThatOpensNothingIsNotReportedAsOpened) {
  wechat().contacts().faults.ignored_add_friend_clicks = 1;
  EXPECT_EQ(failure_of("start_add_contact_flow", json{{"target", "Amy"}}).message,
            "add-contact application window did not open");
  // The popup the flow opened is still there: pressed again, the button is ignored once more.
  wechat().contacts().faults.ignored_add_friend_clicks = 1;
  ASSERT_NE(wechat().contacts().profile_popup(), 0u);
  EXPECT_EQ(failure_of("open_add_contact_request", json::object()).message,
            "add-contact application window did not open");
  EXPECT_EQ(wechat().contacts().apply_window(), 0u);
}

TEST_F(AddContact, InspectListsWeChatsWindowsAndTheLandmarksShowing) {
  agent::execute_command("start_add_contact_flow", json{{"target", "Amy"}});
  const json result = agent::execute_command("inspect_add_contact", json::object());
  EXPECT_EQ(result["wechat_process_id"], rig.wechat().pid());
  std::vector<std::string> titles;
  for (const auto& window : result["windows"]) titles.push_back(window["name"]);
  // The main window came to the front when the command connected.
  EXPECT_EQ(titles, (std::vector<std::string>{"微信", "申请添加朋友"}));
  std::vector<std::string> targets;
  for (const auto& control : result["controls"]) targets.push_back(control["target"]);
  // The main window's banner with its button; the application window's title and confirm button.
  EXPECT_EQ(targets, (std::vector<std::string>{"对方还不是你的朋友", "添加到通讯录", "申请添加朋友", "申请添加朋友", "确定"}));
  EXPECT_EQ(result["controls"][2], (json{{"target", "申请添加朋友"},
                                         {"depth", 0},
                                         {"name", "申请添加朋友"},
                                         {"automation_id", ""},
                                         {"class_name", "mmui::VerifyFriendWindow"},
                                         {"control_type", "WindowControl"}}));
}

TEST_F(AddContact, OpenRequestPressesTheAddButtonOfAnOpenPopupOnly) {
  EXPECT_EQ(failure_of("open_add_contact_request", json::object()).message,
            "add-contact button not found; open the contact profile popup first");
  // Open the popup as a person would: select the row, click the banner.
  rig.scene.element(*wechat().row_node("Amy", 0)).click();
  uia::click_at(670, 175);
  ASSERT_NE(wechat().contacts().profile_popup(), 0u);
  const json result = agent::execute_command("open_add_contact_request", json::object());
  EXPECT_EQ(result, (json{{"opened", true}, {"button_automation_id", agent::ADD_FRIEND_BUTTON_ID}}));
  EXPECT_NE(wechat().contacts().apply_window(), 0u);
}

}  // namespace
