// send_text into one chat-list row: the row is named by its automation id
// and occurrence, must read as selected before anything is typed, and the
// text lands in that row's chat only.
#include <gtest/gtest.h>

#include "agent/command_dispatch.h"
#include "common/errors.h"
#include "send_text_fixture.h"

namespace {

using agent_test::PrintedLines;
using agent_test::failure_of;
using agent_test::Failure;
using agent_test::sent;
using jsonx::json;

json session_payload(const std::string& target, const std::string& message, json occurrence = nullptr) {
  json payload{{"target", target}, {"message", message}, {"target_type", "session"}};
  if (!occurrence.is_null()) payload["session_occurrence"] = occurrence;
  return payload;
}

class SessionSend : public ::testing::Test {
 protected:
  static sim::WeChatScenario scenario() {
    sim::WeChatScenario w;
    w.session("Tom", "Tom 在吗").session("测试群", "测试群 Bob: 早").session("Tom", "Tom 你好").session("", "以上是打招呼的消息");
    return w;
  }
  agent_test::WorkerWeChat rig{scenario()};
  sim::WeChat& wechat() { return rig.wechat(); }
};

TEST_F(SessionSend, OccurrenceChoosesAmongRowsOfTheSameName) {
  struct Case {
    json occurrence;
    int lands_in;
  };
  // Absent, 0 and null mean the first row; text holding a number counts;
  // an occurrence past the last row falls back to the first row found.
  const Case cases[] = {{nullptr, 0}, {1, 1}, {"1", 1}, {0, 0}, {5, 0}, {-1, 0}};
  for (const Case& c : cases) {
    const std::size_t before = wechat().sent().size();
    const json result = agent::execute_command("send_text", session_payload("Tom", "收到", c.occurrence));
    EXPECT_EQ(result, (json{{"target", "Tom"}, {"targets", {"Tom"}}, {"target_type", "session"}}));
    ASSERT_EQ(wechat().sent().size(), before + 1) << c.occurrence.dump();
    EXPECT_EQ(wechat().sent().back().chat, "Tom");
    EXPECT_EQ(wechat().sent().back().occurrence, c.lands_in) << c.occurrence.dump();
  }
}

TEST_F(SessionSend, PrintsEachStepAndConfirmsTheSend) {
  PrintedLines out;
  agent::execute_command("send_text", session_payload("Tom", "好的，马上到", 1));
  EXPECT_EQ(out.starting_with("Session send"),
            (std::vector<std::string>{"Session send: locating 'Tom'", "Session send: selection requested; verifying",
                                      "Session send: selection verified", "Session send: vexel confirmation=True"}));
  EXPECT_EQ(sent(wechat()), (std::vector<std::string>{"Tom#1: 好的，马上到"}));
  EXPECT_EQ(wechat().rows()[2].text, "Tom 好的，马上到") << "the row now shows the agent's own text";
}

TEST_F(SessionSend, ExplicitAutomationIdReachesARowWithAnEmptyName) {
  json payload = session_payload("新朋友", "欢迎");
  payload["session_automation_id"] = "session_item_";
  agent::execute_command("send_text", payload);
  EXPECT_EQ(sent(wechat()), (std::vector<std::string>{"#0: 欢迎"}));
}

TEST_F(SessionSend, AlreadySelectedRowIsNotClickedAgainButStillVerified) {
  sim::Node* row = wechat().row_node("Tom", 1);
  rig.scene.element(*row).selection_item()->select();
  int clicks = 0;
  row->on_click = [&clicks, original = row->on_click](sim::Node& node) {
    ++clicks;
    original(node);
  };
  const double started = rig.scene.elapsed();
  agent::execute_command("send_text", session_payload("Tom", "在的", 1));
  EXPECT_EQ(clicks, 0);
  EXPECT_GE(rig.scene.elapsed() - started, 1.2) << "the settle time is waited all the same";
  EXPECT_EQ(sent(wechat()), (std::vector<std::string>{"Tom#1: 在的"}));
}

TEST_F(SessionSend, NothingIsTypedUnlessTheRowReadsAsSelected) {
  struct Case {
    std::function<void(sim::Node&)> fault;
    std::string message_start;
  };
  const Case cases[] = {
      {[](sim::Node& row) {
         row.ignores_clicks = true;
         row.ignores_select = true;
       },
       "session did not become selected: Tom"},
      {[](sim::Node& row) { row.selectable = false; }, "cannot verify session selection: "},
  };
  for (const Case& c : cases) {
    c.fault(*wechat().row_node("Tom", 0));
    const Failure failure = failure_of(session_payload("Tom", "不该发出"));
    EXPECT_EQ(failure.kind, "RuntimeError");
    EXPECT_EQ(failure.message.rfind(c.message_start, 0), 0u) << failure.message;
    EXPECT_TRUE(wechat().sent().empty());
    sim::Node& row = *wechat().row_node("Tom", 0);
    row.ignores_clicks = row.ignores_select = false;
    row.selectable = true;
  }
}

TEST_F(SessionSend, RowThatDoesNotExistIsNotGuessed) {
  const double started = rig.scene.elapsed();
  const Failure failure = failure_of(session_payload("Zed", "hi"));
  EXPECT_EQ(failure.kind, "RuntimeError");
  EXPECT_EQ(failure.message, "session not found: Zed");
  EXPECT_LT(rig.scene.elapsed() - started, 10.0) << "the row is given about two seconds";
  EXPECT_TRUE(wechat().sent().empty());
}

TEST_F(SessionSend, MissingChatListFailsAfterTheLongSearch) {
  wechat().main_root()->find_by_id("session_list")->automation_id = "conversation_list";
  const Failure failure = failure_of(session_payload("Tom", "hi"));
  EXPECT_EQ(failure.kind, "ElementNotFoundError");
  EXPECT_TRUE(wechat().sent().empty());
}

}  // namespace
