// The AI responder: which messages it answers, what it asks, and the
// per-group conversation it keeps.
#include "vexel/ai/ai_responder.h"

#include <gtest/gtest.h>

#include "support/ai_service.h"

namespace vexel {
namespace {

using testsupport::Reply;
using testsupport::TestAIService;

MessageEvent event(const std::string& group, const std::string& content, bool at_me,
                   std::optional<std::string> nickname = "Bob") {
  MessageEvent e;
  e.group = group;
  e.content = content;
  e.is_at_me = at_me;
  e.group_nickname = std::move(nickname);
  return e;
}

struct ResponderTest : ::testing::Test {
  TestAIService ai;
  std::shared_ptr<AIClient> client = [this] {
    AIConfig c;
    c.base_url = ai.base_url();
    c.model = "m";
    c.api_key = "k";
    c.timeout = 5;
    return std::make_shared<AIClient>(c);
  }();

  jsonx::json sent_messages(std::size_t i) { return jsonx::parse(ai.requests().at(i).body).value()["messages"]; }
};

TEST_F(ResponderTest, AnswersOnlyMentionsAndSendsTheQuestionAlone) {
  auto responder = std::make_shared<AIResponder>(client);
  EXPECT_TRUE(responder->as_callback().reply_on_at);
  EXPECT_EQ((*responder)(event("G", "hello", false)), "");
  EXPECT_EQ((*responder)(event("G", "@Bob", true)), "") << "nothing left after the mention";
  EXPECT_EQ(ai.count(), 0u);
  EXPECT_TRUE(responder->context("G").empty());

  ai.queue_text("答案");
  EXPECT_EQ((*responder)(event("G", "@Bob\u2005什么时候开会? @Bob", true)), "答案");
  EXPECT_EQ(sent_messages(0).back()["content"], "什么时候开会?");

  EXPECT_EQ(_strip_at("  @Bob hi ", std::nullopt), "@Bob hi");

  AIResponder everyone(client, 8, false);
  ai.queue_text("x");
  EXPECT_EQ(everyone(event("G", "plain", false, std::nullopt)), "x");
  EXPECT_THROW(everyone.as_callback(), std::bad_weak_ptr) << "a callback shares its responder";
}

// (role, content) of each message of request i, the system prompt left out.
std::vector<std::string> turns(const jsonx::json& messages) {
  std::vector<std::string> out;
  for (const auto& m : messages)
    if (m["role"] != "system") out.push_back(m["role"].get<std::string>() + " " + m["content"].get<std::string>());
  return out;
}

TEST_F(ResponderTest, TheConversationKeepsWholeExchangesAndOnlyAnsweredQuestions) {
  AIResponder responder(client);  // 8 messages a request
  for (int i = 1; i <= 5; ++i) {
    ai.queue_text("a" + std::to_string(i));
    responder(event("G", "@Bob q" + std::to_string(i), true));
  }
  // Three whole exchanges fit beside the question; the oldest go whole.
  EXPECT_EQ(turns(sent_messages(4)), (std::vector<std::string>{"user q2", "assistant a2", "user q3", "assistant a3",
                                                                "user q4", "assistant a4", "user q5"}));

  ai.queue_reply(Reply::text(500, "down"));
  EXPECT_THROW(responder(event("G", "@Bob lost", true)), std::runtime_error);
  ai.queue_text("\"\"");  // answered with nothing
  EXPECT_EQ(responder(event("G", "@Bob quiet", true)), "");
  ai.queue_text("a6");
  responder(event("G", "@Bob q6", true));
  EXPECT_EQ(turns(sent_messages(7)), (std::vector<std::string>{"user q3", "assistant a3", "user q4", "assistant a4",
                                                                "user q5", "assistant a5", "user q6"}))
      << "questions without an answer are not kept: never two questions in a row";

  ai.queue_text("other");
  responder(event("H", "@Bob hi", true));
  EXPECT_EQ(turns(sent_messages(8)), std::vector<std::string>{"user hi"}) << "another group, its own conversation";

  AIResponder no_history(client, 1);
  ai.queue_text("x");
  no_history(event("G", "@Bob only", true));
  ai.queue_text("y");
  no_history(event("G", "@Bob again", true));
  EXPECT_EQ(turns(sent_messages(10)), std::vector<std::string>{"user again"});
}

// A conversation as `listen` holds it (default settings, a failed request
// and an empty answer on the way, longer than the context) against the
// common services: every request is one the service accepts.
TEST(AIServicesTest, EveryRequestOfAConversationIsAccepted) {
  using testsupport::AIServiceKind;
  struct Case {
    AIServiceKind service;
    const char* format;
  } cases[] = {
      {AIServiceKind::openai, "completions"},      {AIServiceKind::openai, "responses"},
      {AIServiceKind::azure_openai, "completions"}, {AIServiceKind::anthropic, "anthropic"},
      {AIServiceKind::strict_template, "completions"},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(testsupport::service_name(c.service)) + " " + c.format;
    TestAIService ai;
    ai.imitate(c.service);
    AIConfig config;
    config.base_url = ai.base_url();
    config.model = "m";
    config.api_key = "k";
    config.api_format = c.format;
    config.timeout = 5;
    AIResponder responder(std::make_shared<AIClient>(config), 8, false);
    for (int i = 1; i <= 8; ++i) {
      if (i == 3) ai.queue_reply(Reply::text(503, "overloaded"));
      if (i == 5) ai.queue_text("\"\"");
      try {
        responder(event("G", "q" + std::to_string(i), false));
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(i, 3) << label << ": " << e.what();
      }
    }
    EXPECT_EQ(ai.refusals(), std::vector<std::string>{}) << label;
    EXPECT_EQ(ai.count(), 8u) << label;
  }
}

}  // namespace
}  // namespace vexel
