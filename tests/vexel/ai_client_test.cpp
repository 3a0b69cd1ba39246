// The AI client against the loopback AI service: endpoints, the three
// request bodies and header sets, reading the answer, and every failure.
#include "vexel/ai/ai_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/ai_service.h"

namespace vexel {
namespace {

using jsonx::json;
using jsonx::ordered_json;
using testsupport::Reply;
using testsupport::TestAIService;

constexpr const char* KEY = "sk-secret-123";

// Keep the timeout above the three seconds the stop test waits, or a request that merely timed out
// could end within that wait too.
AIConfig config_for(const std::string& base_url, const std::string& format = "completions") {
  AIConfig c;
  c.base_url = base_url;
  c.model = "m1";
  c.api_key = KEY;
  c.api_format = format;
  c.timeout = 5;
  return c;
}

// ordered_json iterates in the order of the text it was parsed from, so comparing this list checks
// the order of the members as sent, not just their presence.
std::vector<std::string> member_names(const ordered_json& object) {
  std::vector<std::string> names;
  for (auto it = object.begin(); it != object.end(); ++it) names.push_back(it.key());
  return names;
}

// Turns the outcome into a string that can be compared: the message of the runtime_error, or a
// fixed marker when the call succeeds. An exception of another type passes through and fails the
// test.
std::string failure_of(const AIClient& client, const std::vector<ChatMessage>& messages = {{"user", "hi"}}) {
  try {
    client.chat(messages);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no failure)";
}

TEST(AIClientTest, FormatsAndEndpoints) {
  EXPECT_EQ(_normalize_api_format("response"), "responses");
  // Matching is exact: a capital letter is enough to be refused, and an empty format is an error,
  // not a request for the default.
  for (const char* bad : {"chat", "Completions", ""}) {
    try {
      _normalize_api_format(bad);
      ADD_FAILURE() << bad;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "api_format must be one of: completions, responses, anthropic");
    }
  }
  // A base URL of blanks only counts as missing, and the constructor already refuses it.
  EXPECT_THROW(AIClient(config_for("   ")), std::invalid_argument);

  struct Case {
    const char* base;
    const char* format;
    const char* endpoint;
  } cases[] = {
      {"api.example.com", "completions", "https://api.example.com/v1/chat/completions"},
      {"HTTP://h/v1/", "completions", "HTTP://h/v1/chat/completions"},
      {"https://h/api/v1", "completions", "https://h/api/v1/chat/completions"},
      {"https://h/api/v4", "completions", "https://h/api/v4/v1/chat/completions"},
      {"https://h/v1/chat/completions", "completions", "https://h/v1/chat/completions"},
      {"https://h/v1/completions//", "completions", "https://h/v1/completions"},
      {" https://h ", "responses", "https://h/v1/responses"},
      {"https://h/v1", "response", "https://h/v1/responses"},
      {"https://h/x/responses", "responses", "https://h/x/responses"},
      {"https://h/v1/", "anthropic", "https://h/v1/messages"},
      {"https://h/v1/messages", "anthropic", "https://h/v1/messages"},
      {"https://h/V1", "anthropic", "https://h/V1/v1/messages"},
  };
  for (const auto& c : cases) EXPECT_EQ(AIClient(config_for(c.base, c.format)).endpoint(), c.endpoint) << c.base;
}

TEST(AIClientTest, CompletionsRequestAndHeaders) {
  TestAIService ai;
  ai.queue_text("你好");
  AIClient client(config_for(ai.base_url()));
  EXPECT_EQ(client.chat({{"user", "问题"}, {"assistant", "答"}}, "sys"), "你好");

  const auto request = ai.requests().at(0);
  EXPECT_EQ(request.path, "/v1/chat/completions");
  EXPECT_NE(request.body.find("问题"), std::string::npos) << "non-ASCII sent as itself";
  const auto body = jsonx::parse_ordered(request.body).value();
  EXPECT_EQ(member_names(body), (std::vector<std::string>{"model", "messages", "temperature", "max_tokens"}))
      << "enable_thinking only when configured: OpenAI and Azure refuse a member they do not know";
  EXPECT_EQ(body["messages"], ordered_json::parse(R"([{"role":"system","content":"sys"},{"role":"user","content":"问题"},{"role":"assistant","content":"答"}])"));
  EXPECT_EQ(body["max_tokens"], 300);
  EXPECT_DOUBLE_EQ(body["temperature"].get<double>(), 0.7);
  EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + KEY);
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("Accept"), "application/json");
  EXPECT_EQ(request.header("Cache-Control"), "no-cache");
  EXPECT_NE(request.header("User-Agent").find("Chrome/133.0.0.0"), std::string::npos);
  EXPECT_FALSE(request.has_header("x-api-key"));

  // Both values are tried because a configured false must be sent as false, not left out like an
  // unset option.
  for (bool thinking : {false, true}) {
    auto configured = config_for(ai.base_url());
    configured.enable_thinking = thinking;
    AIClient(configured).chat({{"user", "q"}});
    const auto sent = jsonx::parse_ordered(ai.requests().back().body).value();
    EXPECT_EQ(member_names(sent).back(), "enable_thinking");
    EXPECT_EQ(sent["enable_thinking"], thinking);
    EXPECT_EQ(sent["messages"][0]["content"], DEFAULT_SYSTEM_PROMPT) << "configured prompt when none given";
  }
}

TEST(AIClientTest, ResponsesAndAnthropicRequests) {
  TestAIService ai;
  // This base URL already ends in /v1, so the path checked below also shows that the version is
  // not doubled.
  AIClient responses(config_for(ai.base_url() + "/v1", "response"));
  responses.chat({{"user", "u"}, {"assistant", "a"}}, "sys");
  auto request = ai.requests().at(0);
  EXPECT_EQ(request.path, "/v1/responses");
  auto body = jsonx::parse_ordered(request.body).value();
  EXPECT_EQ(member_names(body), (std::vector<std::string>{"model", "input", "temperature", "max_output_tokens"}));
  // The service's own earlier answers are output text (OpenAI refuses
  // input_text in an assistant turn).
  EXPECT_EQ(body["input"], ordered_json::parse(R"([
      {"role":"system","content":[{"type":"input_text","text":"sys"}]},
      {"role":"user","content":[{"type":"input_text","text":"u"}]},
      {"role":"assistant","content":[{"type":"output_text","text":"a"}]}])"));

  AIClient anthropic(config_for(ai.base_url(), "anthropic"));
  anthropic.chat({{"user", "u"}}, "sys");
  request = ai.requests().at(1);
  EXPECT_EQ(request.path, "/v1/messages");
  body = jsonx::parse_ordered(request.body).value();
  // Here the system prompt is a member of its own beside the messages, unlike the other two
  // formats, which send it as the first turn.
  EXPECT_EQ(member_names(body), (std::vector<std::string>{"model", "system", "messages", "max_tokens", "temperature"}));
  EXPECT_EQ(body["system"], "sys");
  EXPECT_EQ(request.header("x-api-key"), KEY);
  EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
  EXPECT_FALSE(request.has_header("Authorization"));
}

TEST(AIClientTest, ExtractsAndSanitisesTheReply) {
  // These clients send nothing: _extract_text is called on them directly, so the base URL only has
  // to be non-blank.
  AIClient completions(config_for("h")), responses(config_for("h", "responses")),
      anthropic(config_for("h", "anthropic"));
  // The table holds references, so the clients must outlive it. In the longest responses case the
  // empty output_text is passed over, then the null content, the refusal and the empty text, which
  // leaves "second". The anthropic case joins its non-empty text parts with a newline, giving
  // "a\nb".
  struct Case {
    const AIClient& client;
    const char* response;
    const char* text;
  } cases[] = {
      {completions, R"({"choices":[{"message":{"content":"a"}}]})", "a"},
      {completions, R"({"choices":[{"message":{"content":null}}]})", ""},
      {completions, R"({"choices":[{}]})", ""},
      {completions, R"({"other":1})", ""},
      {responses, R"({"output_text":"direct","output":[{"content":[{"type":"output_text","text":"x"}]}]})", "direct"},
      {responses, R"({"output_text":"","output":[{"content":null},{"content":[{"type":"refusal","text":"r"},{"type":"output_text","text":""},{"type":"output_text","text":"second"}]}]})", "second"},
      {responses, R"({"output":null})", ""},
      {anthropic, R"({"content":[{"type":"text","text":"a"},{"type":"tool_use"},{"type":"text","text":""},{"type":"text","text":"b"}]})", "a\nb"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.client._extract_text(json::parse(c.response)), c.text) << c.response;
  // An empty choices array is an error, whereas a missing choices member in the table above just
  // gives empty text.
  EXPECT_ANY_THROW(completions._extract_text(json::parse(R"({"choices":[]})")));
  EXPECT_ANY_THROW(completions._extract_text(json::parse("[1]")));

  // Blanks are trimmed first and quotes second, with no trim after that: the last case loses its
  // quotes but keeps the blanks inside them. Quotes go from either end without needing a partner,
  // so "it's fine'" loses only its last character.
  struct Sanitised {
    const char* raw;
    const char* clean;
  } replies[] = {{"  \"Hello there.\" ", "Hello there."}, {"it's fine'", "it's fine"},
                 {"'\"'", ""}, {"\" spaced \"", " spaced "}};
  for (const auto& r : replies) EXPECT_EQ(_sanitize_output(r.raw), r.clean) << r.raw;

  TestAIService ai;
  ai.queue_text("\"'\"");
  EXPECT_EQ(AIClient(config_for(ai.base_url())).chat({{"user", "q"}}), "") << "quotes only: empty, no error";
}

TEST(AIClientTest, FailuresNameTheCauseButNeverTheKey) {
  TestAIService ai;
  AIClient client(config_for(ai.base_url()));
  const std::string url = client.endpoint();
  // The status alone does not pick the message. A 401 counts as an authentication failure only
  // with fitting words in the body: "nope" gives the general error, and "model gone: not found"
  // gives the model error. For a 404 the endpoint message wins even though the body speaks of a
  // model. A key echoed by the service is shown as ***, and the invalid byte FF becomes the
  // replacement character EF BF BD.
  struct Case {
    Reply reply;
    std::string message;
  } cases[] = {
      {Reply::text(401, std::string("Invalid API key ") + KEY), "AI 认证失败，请检查 api_key。HTTP 401: Invalid API key ***"},
      {Reply::text(403, "no permission"), "AI 认证失败，请检查 api_key。HTTP 403: no permission"},
      {Reply::text(401, "model gone: not found"), "AI 模型不可用，请检查 model。HTTP 401: model gone: not found"},
      {Reply::text(401, "nope"), "AI HTTP 请求失败。URL=" + url + " HTTP 401: nope"},
      {Reply::text(404, "model not found"), "AI endpoint 不存在，请检查 base_url 或 api_format。URL=" + url + " HTTP 404: model not found"},
      {Reply::text(400, "Unsupported MODEL x"), "AI 模型不可用，请检查 model。HTTP 400: Unsupported MODEL x"},
      {Reply::text(500, "bad \xff byte"), "AI HTTP 请求失败。URL=" + url + " HTTP 500: bad \xEF\xBF\xBD byte"},
      {Reply::json(200, {{"choices", json::array({{{"message", {{"content", ""}}}}})}}),
       R"(AI 接口返回为空: {"choices":[{"message":{"content":""}}]})"},
  };
  for (const auto& c : cases) {
    ai.queue_reply(c.reply);
    EXPECT_EQ(failure_of(client), c.message);
  }
  // A body that is not JSON only has to fail with some runtime_error; its wording is left open.
  ai.queue_reply(Reply::text(200, "not json"));
  EXPECT_NE(failure_of(client), "(no failure)");

  ai.stop();
  const std::string refused = failure_of(client);
  // rfind with position 0 tests for a prefix; what follows it is the transport's own text and is
  // not pinned down.
  EXPECT_EQ(refused.rfind("AI 接口网络请求失败: ", 0), 0u) << refused;

  // The blanks around the base URL must reappear in the message, which quotes the setting as
  // configured and not the normalised form. The error is built by hand, so no name lookup takes
  // place.
  auto unnormalised = config_for(" my-host/v1 ");
  EXPECT_STREQ(AIClient(unnormalised)._network_error(platform::HttpTransportError("x", true)).what(),
               "AI 接口域名解析失败，请检查网络、DNS、代理或 base_url:  my-host/v1 ");
  EXPECT_EQ(refused.find(KEY), std::string::npos);
}

TEST(AIClientTest, AStopEndsARequestInProgressAndNoneStartsAfterIt) {
  TestAIService slow;
  slow.hold_answers();
  AIClient client(config_for(slow.base_url()));
  StopEvent stop;
  // The future from std::async waits for its thread when destroyed. Service, client and stop event
  // are declared before it, so they outlive the request even if the assertion below ends the test
  // early.
  auto answer = std::async(std::launch::async, [&] {
    try {
      client.chat({{"user", "q"}}, "", &stop);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("(answered)");
  });
  while (slow.count() == 0) std::this_thread::yield();
  stop.set();
  // The time-out is 5 s; a request given up ends well before it.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(3)), std::future_status::ready) << "the request was not given up";
  EXPECT_EQ(answer.get(), "AI 请求已取消");
  try {
    // The event is still set, so this call must fail before it sends anything; the count of 1
    // below confirms that.
    client.chat({{"user", "q"}}, "", &stop);
    ADD_FAILURE() << "a stopped request was sent";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "AI 请求已取消");
  }
  EXPECT_EQ(slow.count(), 1u);
  slow.release_answers();
  // The same client is used again without a stop event, which shows that the cancelled request
  // left nothing behind in it.
  EXPECT_EQ(failure_of(client), "(no failure)") << "only requests told to stop are given up";
}

}  // namespace
}  // namespace vexel
