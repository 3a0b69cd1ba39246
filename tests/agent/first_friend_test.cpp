// Pending friend requests: the monitor that reports them by fingerprint
// and the command that approves one and welcomes the new friend.
#include <gtest/gtest.h>

#include <functional>

#include "agent/commands/friend_requests.h"
#include "agent/monitors/first_friend_request_monitor.h"
#include "agent/monitors/tracking_retention.h"
#include "vexel/utils/sha256_hex.h"
#include "welcome_fixture.h"

namespace {

using agent_test::failure_of;
using agent_test::GROUP;
using agent_test::PrintedLines;
using agent_test::sent;
using agent_test::transcript_names;
using jsonx::json;
using testsupport::Reply;
using testsupport::TestControlPlane;

constexpr const char* REQUESTS = TestControlPlane::FIRST_FRIEND_REQUESTS;
constexpr const char* APPROVE = "approve_first_friend_and_welcome";
const std::string ZOE = "Zoe 请求添加你为朋友 等待验证";
const std::string YAN = "Yan 我是Yan 等待验证";

std::string fp(const std::string& row) { return vexel::sha256_hex(row); }
std::string key(const std::string& row, int generation) { return "v2:" + fp(row) + ":" + std::to_string(generation); }

class FirstFriendMonitor : public ::testing::Test {
 protected:
  explicit FirstFriendMonitor(sim::WeChatScenario w = agent_test::welcome_wechat()) : rig(w) {}
  agent_test::WorkerWeChat rig;

  agent::RejectedEvents rejected;
  void pass() { agent::report_first_friend_requests(rig.http, rig.base, rig.token, rig.db, true, rejected); }
  std::vector<std::string> keys() {
    std::vector<std::string> out = rig.event_keys(REQUESTS);
    rig.cp.clear_recorded();
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
};

TEST_F(FirstFriendMonitor, EveryPendingRequestIsPostedFromTheFirstPassUnderAStableKey) {
  PrintedLines out;
  pass();
  const auto posted = rig.posted(REQUESTS);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].size(), 2u) << "only the fingerprint and the key leave the agent";
  EXPECT_EQ(keys(), sorted({key(ZOE, 1), key(YAN, 1)}));
  EXPECT_EQ(out.starting_with("First-friend"),
            (std::vector<std::string>{"First-friend scan: 2 pending request(s)", "First-friend request: server HTTP 200",
                                      "First-friend request: server HTTP 200"}));
  EXPECT_EQ(rig.stored(agent::FIRST_FRIEND_REQUESTS_KEY),
            (json{{fp(ZOE), {{"active", true}, {"generation", 1}}}, {fp(YAN), {{"active", true}, {"generation", 1}}}}));
  // The scan went back to the chat list.
  EXPECT_NE(rig.wechat().main_root()->find_by_id("session_list"), nullptr);

  pass();
  EXPECT_EQ(keys(), sorted({key(ZOE, 1), key(YAN, 1)})) << "still pending: the same events";
}

TEST_F(FirstFriendMonitor, ARefusedRequestAndOneThatCameBackGetTheNextGeneration) {
  rig.cp.script("POST", REQUESTS, Reply::status_only(409));
  PrintedLines out;
  pass();
  EXPECT_EQ(out.starting_with("First-friend request: welcome").size(), 1u);
  rig.cp.clear_recorded();
  pass();
  const auto generations = keys();
  // One of the two was refused: it comes again as generation 2.
  EXPECT_EQ(std::count_if(generations.begin(), generations.end(), [](const auto& k) { return k.back() == '2'; }), 1);

  // A record that went inactive goes on from its generation; entries that
  // are not objects are dropped.
  agent::set_state(rig.db, agent::FIRST_FRIEND_REQUESTS_KEY,
                   jsonx::dump(json{{fp(ZOE), {{"active", false}, {"generation", 4}}}, {"bad", 7}}));
  pass();
  EXPECT_EQ(keys(), sorted({key(ZOE, 5), key(YAN, 1)}));
  EXPECT_FALSE(rig.stored(agent::FIRST_FRIEND_REQUESTS_KEY).contains("bad"));
}

TEST_F(FirstFriendMonitor, AFailedPostStoresNothingSoTheNextPassRepeatsTheSameKeys) {
  rig.cp.script("POST", REQUESTS, Reply::status_only(500));
  EXPECT_THROW(pass(), agent::ControlPlaneError);
  EXPECT_EQ(rig.stored(agent::FIRST_FRIEND_REQUESTS_KEY), nullptr);
  rig.cp.clear_recorded();
  pass();
  EXPECT_EQ(keys(), sorted({key(ZOE, 1), key(YAN, 1)}));
}

class FirstFriendMonitorVanishing : public FirstFriendMonitor {
 protected:
  static sim::WeChatScenario scenario() {
    sim::WeChatScenario w = agent_test::welcome_wechat();
    w.friend_requests.clear();
    w.friend_request("Ann", "Ann 等待验证").friend_request("Ann", "Ann 等待验证");
    return w;
  }
  FirstFriendMonitorVanishing() : FirstFriendMonitor(scenario()) {}
};

TEST_F(FirstFriendMonitorVanishing, IdenticalRowsArePostedOnceAndAVanishedRequestComesBackAsANewOccurrence) {
  pass();
  EXPECT_EQ(keys(), (std::vector<std::string>{key("Ann 等待验证", 1)}));
  // The rows are gone (approved on the phone, say): the record goes inactive.
  const auto requests = rig.wechat().scenario().friend_requests;
  rig.wechat().contacts().set_requests({});
  pass();
  EXPECT_EQ(keys(), std::vector<std::string>{});
  EXPECT_EQ(rig.stored(agent::FIRST_FRIEND_REQUESTS_KEY),
            (json{{fp("Ann 等待验证"), {{"active", false}, {"generation", 1}, {"unseen_since", agent::tracking_day()}}}}));
  rig.wechat().contacts().set_requests(requests);
  pass();
  EXPECT_EQ(keys(), (std::vector<std::string>{key("Ann 等待验证", 2)}));
  EXPECT_EQ(rig.stored(agent::FIRST_FRIEND_REQUESTS_KEY),
            (json{{fp("Ann 等待验证"), {{"active", true}, {"generation", 2}}}}));
}

TEST_F(FirstFriendMonitorVanishing, ARequestGoneForLongIsForgottenButItsKeysAreNeverUsedAgain) {
  pass();
  const auto requests = rig.wechat().scenario().friend_requests;
  rig.wechat().contacts().set_requests({});
  pass();
  rig.scene.clock().advance(agent::TRACKING_RETENTION_DAYS * 86400.0);
  pass();
  EXPECT_TRUE(rig.stored(agent::FIRST_FRIEND_REQUESTS_KEY).contains(fp("Ann 等待验证"))) << "kept for its retention";
  rig.scene.clock().advance(86400.0);
  pass();
  EXPECT_EQ(rig.stored(agent::FIRST_FRIEND_REQUESTS_KEY), (json{{"dropped_generation", 1}}));

  rig.cp.clear_recorded();
  rig.wechat().contacts().set_requests(requests);
  pass();
  EXPECT_EQ(keys(), (std::vector<std::string>{key("Ann 等待验证", 2)})) << "not the first occurrence's key again";
}

TEST_F(FirstFriendMonitor, ARequestRefusedForGoodIsLoggedOnceAndNotPostedAgain) {
  rig.cp.script("POST", REQUESTS, Reply::status_only(422), 2);
  PrintedLines out;
  pass();
  EXPECT_EQ(rig.cp.count(REQUESTS), 2u);
  rig.cp.clear_recorded();
  pass();
  pass();
  EXPECT_EQ(rig.cp.count(REQUESTS), 0u) << "refused keys are not posted again";
  EXPECT_EQ(rig.stored(agent::FIRST_FRIEND_REQUESTS_KEY),
            (json{{fp(ZOE), {{"active", true}, {"generation", 1}}}, {fp(YAN), {{"active", true}, {"generation", 1}}}}))
      << "a refused request keeps its generation while it stays pending";
}

TEST(FirstFriendScan, WithoutWeChatThePassIsSkippedAndNothingIsStored) {
  sim::WeChatScenario w;
  w.running = false;
  agent_test::WorkerWeChat rig(w);
  PrintedLines out;
  agent::RejectedEvents rejected;
  agent::report_first_friend_requests(rig.http, rig.base, rig.token, rig.db, true, rejected);
  EXPECT_EQ(out.starting_with("First-friend"), (std::vector<std::string>{"First-friend scan skipped: WeChatNotFoundError"}));
  EXPECT_EQ(rig.cp.count(REQUESTS), 0u);
  EXPECT_EQ(rig.stored(agent::FIRST_FRIEND_REQUESTS_KEY), nullptr);
}

TEST_F(FirstFriendMonitor, AScanThatFailsAfterOpeningContactsGoesBackToTheChatList) {
  rig.wechat().contacts().faults.no_contact_list = true;
  PrintedLines out;
  pass();
  EXPECT_EQ(out.starting_with("First-friend"), (std::vector<std::string>{"First-friend scan skipped: RuntimeError"}));
  EXPECT_EQ(rig.cp.count(REQUESTS), 0u);
  EXPECT_EQ(rig.stored(agent::FIRST_FRIEND_REQUESTS_KEY), nullptr);
  EXPECT_NE(rig.wechat().main_root()->find_by_id("session_list"), nullptr) << "left on the Contacts tab";
}

// --- approve_first_friend_and_welcome ---

class ApproveFirstFriend : public ::testing::Test {
 protected:
  agent_test::WorkerWeChat rig{agent_test::welcome_wechat()};
  sim::WeChat& wechat() { return rig.wechat(); }
  json payload(json extra = json::object()) {
    json p{{"request_fingerprint", fp(ZOE)}, {"message", " 欢迎 Zoe "}};
    p.update(extra);
    return p;
  }
};

TEST_F(ApproveFirstFriend, ApprovesWelcomesInTheNewChatAndInvitesIntoTheGroup) {
  const json result =
      agent::execute_command(APPROVE, payload({{"auto_add_group", true}, {"group_name", GROUP}}));
  EXPECT_EQ(result, (json{{"request_fingerprint_prefix", fp(ZOE).substr(0, 12)},
                          {"approved", true},
                          {"welcome_sent", true},
                          {"group_add", {{"status", "added"}, {"group_name", GROUP}, {"invite_clicked", false}}}}));
  EXPECT_EQ(transcript_names(rig.scene, "request_approved"), (std::vector<std::string>{"Zoe"}));
  EXPECT_EQ(sent(wechat()), (std::vector<std::string>{"Zoe#0: 欢迎 Zoe"}));
  const auto invited = rig.scene.transcript().of("group_invited");
  ASSERT_EQ(invited.size(), 1u);
  EXPECT_EQ(invited[0]["members"], nlohmann::ordered_json::array({"Zoe"}));
  EXPECT_EQ(wechat().rows().front().name, "Zoe");
  EXPECT_EQ(wechat().contacts().verify_window(), 0u);
  EXPECT_FALSE(wechat().group_invite().picker_open());
}

TEST_F(ApproveFirstFriend, BadFingerprintsOrAnEmptyMessageFailBeforeWeChatIsTouched) {
  std::string upper = fp(ZOE);
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<json> payloads = {
      payload({{"request_fingerprint", upper}}),
      payload({{"request_fingerprint", fp(ZOE).substr(1)}}),
      payload({{"request_fingerprint", " " + fp(ZOE).substr(1)}}),
      payload({{"request_fingerprint", nullptr}}),
      payload({{"message", "  "}}),
  };
  for (const auto& p : payloads) {
    const auto failure = failure_of(APPROVE, p);
    EXPECT_EQ(failure.kind, "ValueError");
    EXPECT_EQ(failure.message, "approve_first_friend_and_welcome requires request_fingerprint and message");
  }
  // Every step in WeChat (connecting, a tab click) takes time; none passed.
  EXPECT_EQ(rig.scene.elapsed(), 0.0) << "WeChat was touched";
  EXPECT_TRUE(rig.scene.transcript().lines().empty());
}

TEST_F(ApproveFirstFriend, ARequestNoLongerListedFailsWithoutApprovingAnything) {
  const auto failure = failure_of(APPROVE, payload({{"request_fingerprint", fp("Zed 等待验证")}}));
  EXPECT_EQ(failure.message, "pending friend request is no longer available");
  EXPECT_TRUE(rig.scene.transcript().of("request_approved").empty());
}

TEST_F(ApproveFirstFriend, AChatThatAppearsAtTheSameMomentIsNotTakenForTheNewFriends) {
  // A message from someone else lifts their chat to the top meanwhile.
  wechat().contacts().faults.extra_rows_on_approval = 1;
  agent::execute_command(APPROVE, payload({{"auto_add_group", true}, {"group_name", GROUP}}));
  EXPECT_EQ(sent(wechat()), (std::vector<std::string>{"Zoe#0: 欢迎 Zoe"}));
}

TEST_F(ApproveFirstFriend, WhenTheOnlyNewChatIsSomeoneElsesNobodyIsWelcomedOrInvited) {
  // The new friend's own row is late: the other chat is the only new one.
  wechat().contacts().faults.extra_rows_on_approval = 1;
  wechat().contacts().faults.approved_row_delay = 5.0;
  const auto failure = failure_of(APPROVE, payload({{"auto_add_group", true}, {"group_name", GROUP}}));
  EXPECT_EQ(failure.kind, "RuntimeError");
  EXPECT_EQ(failure.message,
            "friend was approved but new chat could not be identified (new_sessions=1, named_after_request=0)");
  EXPECT_EQ(transcript_names(rig.scene, "request_approved"), (std::vector<std::string>{"Zoe"}));
  EXPECT_TRUE(wechat().sent().empty());
  EXPECT_TRUE(rig.scene.transcript().of("group_invited").empty());
}

TEST(ApproveFirstFriendNamedInTheMessage, AChatNamedInTheRequestsMessageIsNotTakenForTheNewFriends) {
  // Zoe Chen's request names Kim; Kim writes as Zoe Chen is approved, and
  // Zoe Chen's own row comes late.
  const std::string row = "Zoe Chen 我是Kim的同事 等待验证";
  sim::WeChatScenario scenario = agent_test::welcome_wechat();
  scenario.friend_request("Zoe Chen", row);
  agent_test::WorkerWeChat rig{scenario};
  rig.wechat().contacts().faults.approved_row_delay = 5.0;
  rig.scene.once_input_to("通过朋友验证", [&] { rig.wechat().add_row("Kim", "Kim 在吗", 0); });
  const auto failure = failure_of(APPROVE, json{{"request_fingerprint", fp(row)},
                                                {"message", "欢迎 Zoe"},
                                                {"auto_add_group", true},
                                                {"group_name", GROUP}});
  EXPECT_EQ(failure.message,
            "friend was approved but new chat could not be identified (new_sessions=1, named_after_request=0)");
  EXPECT_EQ(transcript_names(rig.scene, "request_approved"), (std::vector<std::string>{"Zoe Chen"}));
  EXPECT_TRUE(rig.wechat().sent().empty());
  EXPECT_TRUE(rig.scene.transcript().of("group_invited").empty());
}

TEST_F(ApproveFirstFriend, TwoNewChatsNamedAfterTheRequestSendNothing) {
  // Someone else named Zoe writes at the same moment.
  rig.scene.once_input_to("通过朋友验证", [this] { wechat().add_row("Zoe", "Zoe 在吗", 0); });
  const auto failure = failure_of(APPROVE, payload());
  EXPECT_EQ(failure.message, "new friend chat is not unique");
  EXPECT_TRUE(wechat().sent().empty());
}

TEST_F(ApproveFirstFriend, AnUnconfirmedWelcomeFailsTheCommand) {
  rig.scene.desktop().clipboard().held_by_other = true;
  const auto failure = failure_of(APPROVE, payload());
  EXPECT_EQ(failure.message, "vexel did not confirm that the first-friend welcome was sent");
  EXPECT_EQ(transcript_names(rig.scene, "request_approved"), (std::vector<std::string>{"Zoe"}));
}

class ApproveAfterAnEarlierAttempt : public ApproveFirstFriend {
 protected:
  ApproveAfterAnEarlierAttempt() {
    // Yan's verification window, left open by an attempt that failed.
    wechat().contacts().open_verify_window_for("Yan");
  }
};

TEST_F(ApproveAfterAnEarlierAttempt, AStaleVerificationWindowForSomeoneElseIsClosedNotConfirmed) {
  ASSERT_NE(wechat().contacts().verify_window("Yan"), 0u);
  const json result = agent::execute_command(APPROVE, payload());
  EXPECT_EQ(result["approved"], true);
  EXPECT_EQ(transcript_names(rig.scene, "request_approved"), (std::vector<std::string>{"Zoe"}));
  EXPECT_EQ(sent(wechat()), (std::vector<std::string>{"Zoe#0: 欢迎 Zoe"}));
  EXPECT_EQ(wechat().contacts().verify_window(), 0u);
}

TEST(ApproveFirstFriendFailures, UpToTheConfirmClickNothingIsApprovedOrSent) {
  struct Case {
    const char* what;
    std::function<void(sim::WeChatScenario&)> scene;
    std::function<void(sim::ContactFaults&)> fault;
    std::string message;
  };
  const auto as_is = [](auto&) {};
  const Case cases[] = {
      {"the contact list does not open", as_is, [](auto& f) { f.no_contact_list = true; },
       "Contacts list did not open"},
      {"the request shows no verify button", as_is, [](auto& f) { f.no_verify_button = true; },
       "Go to verification button was not found"},
      {"the verify button opens nothing", as_is, [](auto& f) { f.ignored_verify_clicks = 1; },
       "Pass friend verification window did not open"},
      {"the verification window is too small",
       [](auto& w) {
         w.verify_window_width = 300;
         w.verify_window_height = 600;
       },
       as_is, "unexpected pass-verification window size: 300x600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::WeChatScenario scenario = agent_test::welcome_wechat();
    c.scene(scenario);
    agent_test::WorkerWeChat rig{scenario};
    c.fault(rig.wechat().contacts().faults);
    const auto failure = failure_of(APPROVE, json{{"request_fingerprint", fp(ZOE)}, {"message", "欢迎 Zoe"}});
    EXPECT_EQ(failure.kind, "RuntimeError");
    EXPECT_EQ(failure.message, c.message);
    EXPECT_TRUE(rig.scene.transcript().of("request_approved").empty());
    EXPECT_TRUE(rig.wechat().sent().empty());
  }
}

TEST_F(ApproveFirstFriend, ANewChatThatDoesNotBecomeSelectedGetsNoWelcome) {
  wechat().contacts().faults.approved_chat_ignores_selection = true;
  const auto failure = failure_of(APPROVE, payload());
  EXPECT_EQ(failure.kind, "RuntimeError");
  EXPECT_EQ(failure.message, "new friend chat did not become selected");
  EXPECT_EQ(transcript_names(rig.scene, "request_approved"), (std::vector<std::string>{"Zoe"}));
  EXPECT_TRUE(wechat().sent().empty());
}

TEST(RequestFingerprint, IsTheLowercaseSha256OfTheWholeRowName) {
  EXPECT_EQ(agent::request_fingerprint("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_TRUE(agent::is_request_fingerprint(agent::request_fingerprint(ZOE)));
  EXPECT_FALSE(agent::is_request_fingerprint(std::string(63, 'a')));
  EXPECT_FALSE(agent::is_request_fingerprint(std::string(64, 'g')));
}

}  // namespace
