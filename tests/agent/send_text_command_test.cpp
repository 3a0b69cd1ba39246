// send_text through the worker's dispatch against the simulated WeChat:
// what the payload check refuses before WeChat is touched, where texts
// land, and what a batch leaves behind when one destination fails.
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

sim::WeChatScenario people_and_groups() {
  sim::WeChatScenario w;
  w.contact("Alice").contact("Bob").contact("Tommy").contact("Tom", "Tom Lee");
  w.group("测试群", {"Alice", "Bob"}).group("测试群二");
  w.session("Alice", "Alice 你好").session("测试群", "测试群 Bob: 早").session("Bob", "Bob 好");
  return w;
}

TEST(SendTextPayload, RefusedBeforeWeChatIsTouched) {
  struct Case {
    json payload;
    std::string message;
  };
  const std::string need_both = "send_text payload requires non-empty target and message";
  const std::string bad_type = "send_text target_type must be contact, group, or session";
  const Case cases[] = {
      {{{"message", "hi"}}, need_both},
      {{{"target", "  "}, {"message", "hi"}}, need_both},
      {{{"target", "Alice"}, {"message", " \n"}}, need_both},
      {{{"target", "Alice"}, {"message", 5}}, need_both},
      {{{"target", json::array({"Alice"})}, {"message", "hi"}}, need_both},
      {{{"target", "Alice"}, {"message", "hi"}, {"target_type", "channel"}}, bad_type},
      {{{"target", "Alice"}, {"message", "hi"}, {"target_type", nullptr}}, bad_type},
      {{{"target", "Alice"}, {"message", "hi"}, {"target_type", "Group"}}, bad_type},
      {{{"target", "Alice"}, {"message", "hi"}, {"targets", "Alice"}}, "send_text targets must be a list"},
      {{{"target", "Alice"}, {"message", "hi"}, {"targets", json::array()}}, "send_text targets must not be empty"},
      {{{"target", "Alice"}, {"message", "hi"}, {"targets", {"Alice", ""}}},
       "send_text targets must contain non-empty strings"},
      {{{"target", "Alice"}, {"message", "hi"}, {"targets", {"Alice", 7, "Bob"}}},
       "send_text targets must contain non-empty strings"},
      {{{"target", "Alice"}, {"message", "hi"}, {"target_type", "session"}, {"targets", {"Alice", "Bob"}}},
       "session sends support exactly one target"},
      {{{"target", "Alice"}, {"message", "hi"}, {"target_type", "session"}, {"session_occurrence", "first"}},
       "send_text session_occurrence must be an integer"},
  };
  agent_test::WorkerWeChat rig{people_and_groups()};
  for (const Case& c : cases) {
    const Failure failure = failure_of(c.payload);
    EXPECT_EQ(failure.kind, "ValueError") << c.payload.dump();
    EXPECT_EQ(failure.message, c.message) << c.payload.dump();
  }
  EXPECT_EQ(rig.scene.elapsed(), 0.0) << "no connection to WeChat was made";
  EXPECT_TRUE(rig.wechat().sent().empty());
}

TEST(SendTextBatch, SendsToEachTrimmedTargetOnceInOrder) {
  agent_test::WorkerWeChat rig{people_and_groups()};
  PrintedLines out;
  const json result = agent::execute_command(
      "send_text", {{"target", " Alice "}, {"message", "  开会了 \n"}, {"targets", {" Alice ", "Alice", "Bob"}}});
  EXPECT_EQ(result, (json{{"target", " Alice "}, {"targets", {"Alice", "Bob"}}, {"target_type", "contact"}}));
  EXPECT_EQ(sent(rig.wechat()), (std::vector<std::string>{"Alice#0:   开会了 \n", "Bob#0:   开会了 \n"}))
      << "the message goes out unchanged";
  EXPECT_EQ(out.starting_with("Batch send"), (std::vector<std::string>{"Batch send: 1/2 locating 'Alice'",
                                                                      "Batch send: 2/2 locating 'Bob'"}));
}

TEST(SendTextBatch, GroupSendLandsInTheGroupAndNowhereElse) {
  agent_test::WorkerWeChat rig{people_and_groups()};
  const json result =
      agent::execute_command("send_text", {{"target", "测试群"}, {"message", "周五聚餐"}, {"target_type", "group"}});
  EXPECT_EQ(result, (json{{"target", "测试群"}, {"targets", {"测试群"}}, {"target_type", "group"}}));
  EXPECT_EQ(sent(rig.wechat()), (std::vector<std::string>{"测试群#0: 周五聚餐"}));
}

TEST(SendTextBatch, ExactMatchIsRequiredUnderTheExpectedHeading) {
  struct Case {
    std::string target;
    std::string type;
    std::string message;
  };
  sim::WeChatScenario w = people_and_groups();
  w.contact("Bob");  // a second contact shown as "Bob"
  const Case cases[] = {
      {"Bob", "contact", "exact contact match required; found 2 exact result(s) for 'Bob'"},
      {"测试群", "contact", "exact contact match required; found 0 exact result(s) for '测试群'"},
      {"Tom", "contact", "exact contact match required; found 0 exact result(s) for 'Tom'"},
      {"Alice", "group", "exact group match required; found 0 exact result(s) for 'Alice'"},
      {"测试", "group", "exact group match required; found 0 exact result(s) for '测试'"},
  };
  agent_test::WorkerWeChat rig{w};
  for (const Case& c : cases) {
    const Failure failure = failure_of({{"target", c.target}, {"message", "hi"}, {"target_type", c.type}});
    EXPECT_EQ(failure.kind, "RuntimeError") << c.target;
    EXPECT_EQ(failure.message, c.message) << c.target;
  }
  EXPECT_TRUE(rig.wechat().sent().empty());
}

TEST(SendTextBatch, ResultNameWithSurroundingSpacesStillMatches) {
  sim::WeChatScenario w = people_and_groups();
  w.search["Carol"] = json::array({json{{"heading", "联系人"}}, json{{"cell", " Carol "}, {"chat", "Carol"}}});
  agent_test::WorkerWeChat rig{w};
  agent::execute_command("send_text", {{"target", "Carol"}, {"message", "hello"}});
  EXPECT_EQ(sent(rig.wechat()), (std::vector<std::string>{"Carol#0: hello"}));
}

TEST(SendTextBatch, StopsAtTheFirstDestinationThatFails) {
  agent_test::WorkerWeChat rig{people_and_groups()};
  const Failure failure =
      failure_of({{"target", "Alice"}, {"message", "通知"}, {"targets", {"Alice", "Nobody", "Bob"}}});
  EXPECT_EQ(failure.message, "exact contact match required; found 0 exact result(s) for 'Nobody'");
  EXPECT_EQ(sent(rig.wechat()), (std::vector<std::string>{"Alice#0: 通知"}));
}

TEST(SendTextBatch, UnconfirmedSendFailsNamingTheDestination) {
  sim::WeChatScenario w = people_and_groups();
  // A build whose chat input the chat page cannot find: the text is never typed.
  w.chat_input_id = "composer";
  w.chat_input_class = "qt::PlainTextEdit";
  agent_test::WorkerWeChat rig{w};
  const Failure failure = failure_of({{"target", "Bob"}, {"message", "hi"}});
  EXPECT_EQ(failure.kind, "RuntimeError");
  EXPECT_EQ(failure.message, "vexel did not confirm that the message was sent to Bob");
  EXPECT_TRUE(rig.wechat().sent().empty());
}

TEST(SendTextBatch, WeChatNotRunningFailsWithTheLibrarysError) {
  sim::WeChatScenario w;
  w.running = false;
  agent_test::WorkerWeChat rig{w};
  EXPECT_EQ(failure_of({{"target", "Bob"}, {"message", "hi"}}).kind, "WeChatNotFoundError");
}

}  // namespace
