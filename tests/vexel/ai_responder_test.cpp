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
  AIResponder responder(client);
  EXPECT_TRUE(responder.as_callback().reply_on_at);
  EXPECT_EQ(responder(event("G", "hello", false)), "");
  EXPECT_EQ(responder(event("G", "@Bob", true)), "") << "nothing left after the mention";
  EXPECT_EQ(ai.count(), 0u);
  EXPECT_TRUE(responder.context("G").empty());

  ai.queue_text("答案");
  EXPECT_EQ(responder(event("G", "@Bob\u2005什么时候开会? @Bob", true)), "答案");
  EXPECT_EQ(sent_messages(0).back()["content"], "什么时候开会?");

  EXPECT_EQ(_strip_at("  @Bob hi ", std::nullopt), "@Bob hi");

  AIResponder everyone(client, 8, false);
  ai.queue_text("x");
  EXPECT_EQ(everyone(event("G", "plain", false, std::nullopt)), "x");
}

TEST_F(ResponderTest, ContextPerGroupTrimmedByEntries) {
  AIResponder responder(client);
  for (int i = 1; i <= 5; ++i) {
    ai.queue_text("a" + std::to_string(i));
    responder(event("G", "@Bob q" + std::to_string(i), true));
  }
  // Four exchanges fill 8 entries; the fifth request drops the first
  // question and so begins with an answer.
  const auto fifth = sent_messages(4);
  ASSERT_EQ(fifth.size(), 9u);  // system prompt + 8
  EXPECT_EQ(fifth[1]["role"], "assistant");
  EXPECT_EQ(fifth[1]["content"], "a1");
  EXPECT_EQ(fifth.back()["content"], "q5");
  EXPECT_EQ(responder.context("G").size(), 8u);
  EXPECT_EQ(responder.context("G").back(), (ChatMessage{"assistant", "a5"}));

  ai.queue_text("other");
  responder(event("H", "@Bob hi", true));
  EXPECT_EQ(sent_messages(5).size(), 2u) << "another group starts its own conversation";

  ai.queue_reply(Reply::text(500, "down"));
  EXPECT_THROW(responder(event("H", "@Bob again", true)), std::runtime_error);
  EXPECT_EQ(responder.context("H").back(), (ChatMessage{"user", "again"})) << "the question stays";
}

}  // namespace
}  // namespace vexel
