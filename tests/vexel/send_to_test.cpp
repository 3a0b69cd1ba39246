// Sending texts to named contacts and groups on the simulated client:
// validation, de-duplication, attempts with their audit records, retries,
// the rebuilt connection and minimising.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "chat_fixture.h"
#include "vexel/core/errors.h"
#include "vexel/features/chat/recent_sends.h"

namespace {

using vexel_test::ChatScene;
using vexel_test::office_wechat;
using Strings = std::vector<std::string>;

TEST(SendTo, SendsThroughTheClipboardAuditsBothPhasesAndMinimises) {
  ChatScene chat;
  // White space around the target and the text is trimmed, but the line break inside the text has
  // to survive.
  ASSERT_TRUE(chat.page().send_to("  Tom ", "  会议改到三点\n请准时  "));
  EXPECT_EQ(chat.sent(), Strings{"Tom: 会议改到三点\n请准时"});
  EXPECT_EQ(chat.wechat().input_text(), "");
  EXPECT_TRUE(chat.minimised());

  const auto audit = chat.audit();
  ASSERT_EQ(audit.size(), 2u);
  EXPECT_EQ(chat.audit_summary(), (Strings{"open 1 ok", "send 1 ok"}));
  for (const auto& record : audit) {
    EXPECT_EQ(record["run_id"], chat.page()._run_id());
    EXPECT_EQ(record["target"], "Tom");
    EXPECT_EQ(record["exception_msg"], "");
    EXPECT_GE(record["elapsed_ms"].get<long long>(), 0);
  }
  EXPECT_GT(audit[0]["elapsed_ms"].get<long long>(), 2600) << "typing and the click's waits are in the open phase";
  // A UUID in text form has 36 characters, and the one at index 14 is its version digit, 4 for a
  // random UUID.
  EXPECT_EQ(chat.page()._run_id().size(), 36u);
  EXPECT_EQ(chat.page()._run_id()[14], '4');
  // The line break is escaped: a text cannot start a log line of its own.
  EXPECT_TRUE(chat.log().has("INFO", "发送消息: 会议改到三点\\n请准时..."));
  EXPECT_TRUE(chat.log().has("INFO", "消息已发送"));
}

TEST(SendTo, InvalidArgumentsAreRefusedInOrderBeforeAnyUiWork) {
  ChatScene chat(office_wechat(), {"测试群", "项目群"});
  struct Case {
    const char* target;
    const char* message;
    const char* type;
    const char* error;
  };
  // Each row but the last also breaks a later rule, so the error raised shows which check runs
  // first. The first row has a bad type, an empty target and an empty message and must report the
  // type; the third has a group that is not allowed and an empty message and must report the
  // group.
  const Case cases[] = {
      {"", "", "Group", "target_type must be 'contact' or 'group'"},
      {" \u3000", "", "contact", "target must not be empty"},
      {" 闲聊群 ", "", "group", "group '闲聊群' is not in WECHAT_ALLOWED_GROUPS"},
      {"测试群", " \n ", "group", "message must not be empty"},
  };
  for (const auto& c : cases) {
    try {
      chat.page().send_to(c.target, c.message, c.type);
      // ADD_FAILURE lets the remaining rows run, where FAIL would leave the test.
      ADD_FAILURE() << "no error for " << c.error;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  // No search pop-up was opened, so the arguments were refused before the client was used.
  EXPECT_EQ(chat.wechat().search().popups_opened(), 0);
  EXPECT_TRUE(chat.audit().empty());
}

TEST(SendTo, AllowedGroupsLimitGroupsOnly) {
  sim::WeChatScenario wechat = office_wechat();
  wechat.contact("闲聊群");  // a contact that happens to carry the name
  wechat.group("闲聊群");
  ChatScene chat(wechat, {"测试群", "项目群"});
  // The same name exists as a contact and as a group, so only the type passed in decides whether
  // the allowed list applies.
  EXPECT_THROW(chat.page().send_to("闲聊群", "hi", "group"), std::invalid_argument);
  EXPECT_TRUE(chat.page().send_to("闲聊群", "hi", "contact"));
  EXPECT_TRUE(chat.page().send_to("测试群", "hi", "group"));
  EXPECT_EQ(chat.sent(), (Strings{"闲聊群: hi", "测试群: hi"}));
}

TEST(SendTo, RepeatWithinTheWindowIsSuppressedAfterItIsSent) {
  ChatScene chat;
  ASSERT_TRUE(chat.page().send_to("Alice", "明天见"));
  const double sent_at = chat.scene().elapsed();
  ASSERT_TRUE(chat.page().send_to("Bob", "明天见")) << "another target is another send";
  // Sending to Bob took simulated time as well, so the step is worked out from sent_at and lands
  // exactly 59.9 seconds after Alice's send.
  chat.scene().clock().advance(sent_at + 59.9 - chat.scene().elapsed());
  // The spaces differ from the first call, so the comparison must use the trimmed target and text.
  EXPECT_TRUE(chat.page().send_to(" Alice", "明天见  "));
  EXPECT_EQ(chat.sent(), (Strings{"Alice: 明天见", "Bob: 明天见"}));
  EXPECT_EQ(chat.log().count("WARNING", "跳过 60 秒内的重复发送: Alice"), 1);
  // Two real sends with an open and a send record each make four.
  EXPECT_EQ(chat.audit().size(), 4u) << "a suppressed repeat leaves no audit record";

  chat.scene().clock().advance(0.2);  // 60.1 s after the send
  // This send goes through although a repeat was suppressed 0.2 seconds ago: the window runs from
  // the real send, and a repeat does not restart it.
  EXPECT_TRUE(chat.page().send_to("Alice", "明天见"));
  EXPECT_EQ(chat.sent(), (Strings{"Alice: 明天见", "Bob: 明天见", "Alice: 明天见"}));
}

TEST(RecentSendsWindow, ExactlyTheWindowStillCountsAndRepeatsDoNotRefresh) {
  vexel::RecentSends recent(60);
  recent.remember("Tom:abc", 1000.0);
  EXPECT_TRUE(recent.was_sent_recently("Tom:abc", 1060.0));
  EXPECT_FALSE(recent.was_sent_recently("Tom:abc", 1060.1));
  EXPECT_FALSE(recent.was_sent_recently("Tom:other", 1000.0));
  // Remembering prunes entries older than the window, keeping those at it.
  recent.remember("Ann:abc", 1060.0);
  // Tom's entry is exactly 60 seconds old at this point and stays beside Ann's.
  EXPECT_EQ(recent.size(), 2u);
  recent.remember("Bob:abc", 1060.5);
  // Still two, but not the same two: at 1060.5 Tom's entry is 60.5 seconds old and is dropped,
  // while Ann's and Bob's remain.
  EXPECT_EQ(recent.size(), 2u);
}

TEST(SendTo, TargetNotFoundEndsAtOnceWithOneOpenRecord) {
  ChatScene chat;
  EXPECT_FALSE(chat.page().send_to("Nobody", "hello"));
  // A missing target is final. There is one record and one search pop-up, with no second attempt
  // and no rebuilt connection, unlike the ControlNotFoundError cases below.
  EXPECT_EQ(chat.audit_summary(), Strings{"open 1 failed TargetNotFoundError"});
  EXPECT_EQ(chat.audit()[0]["exception_msg"], "'Nobody' not found in '联系人' group");
  EXPECT_EQ(chat.log().count("ERROR", "未找到目标聊天: 'Nobody'"), 1);
  EXPECT_EQ(chat.log().starting_with("WARNING", "Send aborted for 'Nobody' (1): ").size(), 1u);
  EXPECT_FALSE(chat.log().has("WARNING", "正在重建微信 UIA 会话"));
  EXPECT_EQ(chat.wechat().search().popups_opened(), 1);
  EXPECT_FALSE(chat.minimised());
}

TEST(SendTo, TwoFailedAttemptsThenARebuiltConnectionAndAThirdAttempt) {
  ChatScene chat;
  // Each failed open phase makes three opening attempts.
  chat.wechat().search().faults.ignored_result_clicks = 6;
  ASSERT_TRUE(chat.page().send_to("Bob", "hello"));
  EXPECT_EQ(chat.sent(), Strings{"Bob: hello"});
  // Six ignored clicks at three per open phase use up attempts 1 and 2, so the first click of
  // attempt 3 works. The connection is rebuilt once, between attempts 2 and 3, and the run id
  // stays the same throughout.
  EXPECT_EQ(chat.audit_summary(),
            (Strings{"open 1 failed ControlNotFoundError", "open 2 failed ControlNotFoundError", "open 3 ok",
                     "send 3 ok"}));
  for (const auto& record : chat.audit()) EXPECT_EQ(record["run_id"], chat.page()._run_id());
  EXPECT_EQ(chat.audit()[0]["exception_msg"], "failed to open chat");
  EXPECT_EQ(chat.log().count("WARNING", "正在重建微信 UIA 会话"), 1);
  EXPECT_EQ(chat.log().starting_with("WARNING", "Send attempt failed for 'Bob' (").size(), 2u);
  EXPECT_TRUE(chat.minimised());
}

TEST(SendTo, ClipboardHeldByAnotherProgramFailsEverySendPhase) {
  ChatScene chat;
  chat.scene().desktop().clipboard().held_by_other = true;
  EXPECT_FALSE(chat.page().send_to("Tom", "hello"));
  EXPECT_TRUE(chat.sent().empty());
  // Opening a chat does not need the clipboard, so each attempt gets through its open phase and
  // fails only when the text is to be copied. That gives three pairs of records and three
  // clipboard errors.
  EXPECT_EQ(chat.audit_summary(), (Strings{"open 1 ok", "send 1 failed ControlNotFoundError", "open 2 ok",
                                           "send 2 failed ControlNotFoundError", "open 3 ok",
                                           "send 3 failed ControlNotFoundError"}));
  EXPECT_EQ(chat.audit()[1]["exception_msg"], "failed to send message");
  EXPECT_EQ(chat.log().count("ERROR", "写入消息到剪贴板失败"), 3);
  EXPECT_TRUE(chat.log().has("ERROR", "重试后仍无法向 'Tom' 发送消息"));
  EXPECT_FALSE(chat.minimised());
}

TEST(SendTo, ReconnectThatFindsNoWeChatPassesItsErrorOn) {
  ChatScene chat;
  chat.scene().desktop().clipboard().held_by_other = true;
  // WeChat quits once the second attempt has opened the chat, so the
  // rebuilt connection finds no window.
  std::function<void()> watch = [&] {
    // The third record is "open 2 ok", after "open 1" and "send 1", so the client quits while the
    // second send phase is still to fail.
    if (chat.audit().size() >= 3) {
      chat.wechat().quit();
    } else {
      // Until then the callback schedules itself again every 0.05 simulated seconds. It captures
      // watch by reference, so watch has to stay in scope while the desktop may still run it.
      chat.scene().desktop().after(0.05, watch);
    }
  };
  chat.scene().desktop().after(0.05, watch);
  // An error while reconnecting leaves send_to as an exception and is not turned into false, so
  // callers have to be ready for both.
  EXPECT_THROW(chat.page().send_to("Tom", "hello"), vexel::WeChatNotFoundError);
  EXPECT_EQ(chat.audit_summary(), (Strings{"open 1 ok", "send 1 failed ControlNotFoundError", "open 2 ok",
                                           "send 2 failed ControlNotFoundError"}));
  EXPECT_TRUE(chat.log().has("WARNING", "正在重建微信 UIA 会话"));
}

TEST(BatchSend, StopsAtTheFirstInvalidTargetAfterSendingTheOnesBefore) {
  ChatScene chat;
  try {
    // Targets are validated one at a time, not all in advance: the first group has its message
    // when the blank one raises, and the third is never tried.
    chat.page().batch_send({"测试群", "  ", "项目群"}, "周会改期");
    FAIL() << "an empty target must raise";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "target must not be empty");
  }
  EXPECT_EQ(chat.sent(), Strings{"测试群: 周会改期"});
}

TEST(BatchSend, ReportsEachTargetAsGivenAndMinimisesOnce) {
  ChatScene chat;
  const auto outcome = chat.page().batch_send({"测试群", " 项目群", "不存在的群"}, "周会改期");
  // The keys are the targets exactly as passed in, with the leading space of the second, although
  // the message goes to the trimmed name. A target that is not found counts as false and does not
  // end the batch, unlike an invalid one.
  const std::map<std::string, bool> expected = {{"测试群", true}, {" 项目群", true}, {"不存在的群", false}};
  EXPECT_EQ(outcome, expected);
  EXPECT_EQ(chat.sent(), (Strings{"测试群: 周会改期", "项目群: 周会改期"}));
  EXPECT_TRUE(chat.log().has("INFO", "批量发送到 3 个目标"));
  EXPECT_TRUE(chat.log().has("INFO", "批量发送完成: 2/3 成功"));
  EXPECT_TRUE(chat.minimised());
}

TEST(BatchSend, AllDuplicatesStillCountAndMinimise) {
  ChatScene chat;
  chat.page().batch_send({"测试群", "项目群"}, "周会改期");
  // The first batch minimised the window. It is restored here so that the last check can only be
  // met by the second batch.
  chat.scene().desktop().show_window(chat.wechat().main_window(), platform::ShowCommand::Restore);
  ASSERT_FALSE(chat.minimised());

  const auto outcome = chat.page().batch_send({"项目群", "测试群"}, "周会改期");
  // A suppressed repeat is reported as true, so true means sent now or within the window.
  EXPECT_EQ(outcome, (std::map<std::string, bool>{{"测试群", true}, {"项目群", true}}));
  EXPECT_EQ(chat.sent().size(), 2u);
  EXPECT_TRUE(chat.minimised());
}

TEST(BatchSend, EmptyMessageIsRefusedBeforeAnyTarget) {
  ChatScene chat;
  EXPECT_THROW(chat.page().batch_send({"测试群"}, "   "), std::invalid_argument);
  // With no pop-up opened, the message was checked ahead of the first target.
  EXPECT_EQ(chat.wechat().search().popups_opened(), 0);
}

TEST(SendMessage, WithoutAChatInputNothingIsSent) {
  ChatScene chat;
  // The scene starts with no chat open, and send_message does not open one itself.
  EXPECT_FALSE(chat.page().send_message("hello"));
  EXPECT_TRUE(chat.log().has("ERROR", "未找到聊天输入框"));
  EXPECT_TRUE(chat.sent().empty());
}

TEST(SendMessage, ReplacesADraftInTheOpenChat) {
  ChatScene chat;
  ASSERT_TRUE(chat.page().open_chat("Alice"));
  // The draft is pasted with Ctrl+V, as a user might do it, and the ASSERT makes sure that it is
  // there. If the send only appended, the text would go out with "draft" in front.
  chat.scene().desktop().clipboard().put_text("draft");
  vexel::ChatWindow::_send_ctrl_hotkey_static(vexel::VK_V);
  ASSERT_EQ(chat.wechat().input_text(), "draft");
  ASSERT_TRUE(chat.page().send_message("final text"));
  EXPECT_EQ(chat.sent(), Strings{"Alice: final text"});
}

TEST(SendMessage, EnterDeliveredIsAllItReportsOnAClientThatSendsWithCtrlEnter) {
  sim::WeChatScenario wechat = office_wechat();
  wechat.ctrl_enter_sends = true;
  ChatScene chat(wechat);
  ASSERT_TRUE(chat.page().open_chat("Alice"));
  // True means that the Enter key was delivered, not that the message left. Under this client
  // setting the text is still in the input afterwards.
  EXPECT_TRUE(chat.page().send_message("hello"));
  EXPECT_TRUE(chat.sent().empty());
  EXPECT_EQ(chat.wechat().input_text(), "hello\n") << "Enter only broke the line";
}

}  // namespace
