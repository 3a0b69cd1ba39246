// `vexel listen` as a real process: a mention in a listened group gets the
// AI service's answer in that group's own window, a forward rule copies a
// message to another group, what happens comes out as JSON Lines, and
// SIGTERM ends it cleanly with status 0.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/clock.h"
#include "support/ai_service.h"
#include "vexel_run.h"

namespace {

using jsonx::json;
using vexel_cli_test::VexelFolder;

// 测试群 (the account is "Kesu" there) receives a mention, then an urgent
// notice; both arrive long after listening has begun (virtual time).
json listening_office() {
  return json{{"virtual_time", true},
              {"wechat",
               {{"groups",
                 {{{"name", "测试群"}, {"members", {"Alice", "Bob"}}, {"my_nickname", "Kesu"}},
                  {{"name", "项目群"}, {"members", {"Tom"}}}}},
                {"sessions",
                 {{{"name", "测试群"}, {"text", "测试群 Bob: 早"}}, {{"name", "项目群"}, {"text", "项目群 Tom: 好"}}}},
                {"messages", {{"测试群", {{{"item", "time"}, {"name", "09:00"}}, {{"name", "早"}}}}}},
                {"events",
                 {{{"at", 300.0}, {"kind", "message"}, {"chat", "测试群"}, {"text", "@Kesu 今天开会吗"}},
                  {{"at", 301.0}, {"kind", "message"}, {"chat", "测试群"}, {"text", "紧急：服务器今晚维护"}}}}}}};
}

std::vector<json> lines_of(const std::string& out) {
  std::vector<json> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    if (auto parsed = jsonx::parse(out.substr(start, end - start))) lines.push_back(*parsed);
    start = end + 1;
  }
  return lines;
}

TEST(VexelListen, AnswersAMentionInTheGroupWindowAndForwardsByRule) {
  testsupport::TestAIService ai;
  ai.queue_text("下午三点开会");
  VexelFolder folder;
  folder.write("rules.json", json::array({{{"name", "紧急转发"},
                                             {"source_group", "测试群"},
                                             {"targets", {"项目群"}},
                                             {"mode", "keyword"},
                                             {"keywords", {"紧急"}}}})
                                 .dump());
  folder.write("key", "sk-test-secret\n");
  const auto started =
      folder.start({"--json", "listen", "测试群", "--rules", (folder.path() / "rules.json").string(), "--ai-base-url",
                    ai.base_url() + "/v1", "--ai-model", "m1", "--ai-key-file", (folder.path() / "key").string()},
                   listening_office());

  // Real time: the child runs on its own clock.
  auto sent = [&] {
    std::vector<std::string> out;
    for (const auto& line : VexelFolder::transcript_of(started))
      if (line["event"] == "sent") out.push_back(line["chat"].get<std::string>() + ": " + line["text"].get<std::string>());
    return out;
  };
  for (int i = 0; i < 600 && sent().size() < 2; ++i) platform::clock().sleep(0.05);
  platform::processes().terminate(started.pid);
  const auto run = folder.finish(started);

  EXPECT_EQ(run.status, 0) << run.err;
  // The AI's answer comes from a worker of its own, so either may be first.
  auto got = sent();
  std::sort(got.begin(), got.end());
  const std::vector<std::string> expected_sent{"测试群: 下午三点开会", "项目群: [来自 测试群] 紧急：服务器今晚维护"};
  EXPECT_EQ(got, expected_sent);
  ASSERT_EQ(ai.count(), 1u) << "only the mention is answered";
  EXPECT_EQ(ai.requests()[0].header("Authorization"), "Bearer sk-test-secret");

  const auto lines = lines_of(run.out);
  std::vector<json> expected{
      {{"event", "message"}, {"group", "测试群"}, {"content", "@Kesu 今天开会吗"}, {"is_at_me", true}},
      {{"event", "message"}, {"group", "测试群"}, {"content", "紧急：服务器今晚维护"}, {"is_at_me", false}},
      {{"event", "reply"}, {"group", "测试群"}, {"text", "下午三点开会"}},
      {{"event", "forward"}, {"rule", "紧急转发"}, {"target", "项目群"}, {"text", "[来自 测试群] 紧急：服务器今晚维护"}},
  };
  for (const auto& e : expected)
    EXPECT_NE(std::find(lines.begin(), lines.end(), e), lines.end()) << e.dump() << "\nin\n" << run.out;
  EXPECT_EQ(run.out.find("sk-test-secret"), std::string::npos);
  EXPECT_EQ(run.err.find("sk-test-secret"), std::string::npos);
}

TEST(VexelListen, RefusesBadRulesAndAKeyOnTheCommandLine) {
  VexelFolder folder;
  folder.write("custom.json", R"([{"source_group": "测试群", "targets": ["项目群"], "mode": "custom"}])");
  folder.write("broken.json", "[{");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"listen", "测试群", "--rules", (folder.path() / "custom.json").string()}, "custom 模式需要提供 predicate"},
      {{"listen", "测试群", "--rules", (folder.path() / "broken.json").string()}, "--rules"},
      {{"listen", "测试群", "--rules", (folder.path() / "missing.json").string()}, "cannot read"},
      {{"listen", "测试群", "--ai-base-url", "http://127.0.0.1:9", "--ai-api-key", "sk"}, "--ai-api-key"},
      {{"listen", "测试群", "--ai-model", "m1"}, "--ai-base-url"},
      {{"listen", "测试群", "--ai-base-url", "http://127.0.0.1:9", "--ai-format", "chat"}, "--ai-format"},
  };
  for (const auto& c : cases) {
    const auto run = folder.run(c.args, listening_office());
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_FALSE(run.transcript_written) << "WeChat is not touched";
  }
}

}  // namespace
