// `vexel listen` as a real process: a mention in a listened group gets the
// AI service's answer in that group's own window, a forward rule copies a
// message to another group, what happens comes out as JSON Lines, and
// SIGTERM ends it cleanly with status 0.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/clock.h"
#include "support/ai_service.h"
#include "listen_office.h"
#include "vexel_run.h"

namespace {

using jsonx::json;
using vexel_cli_test::read_file;
using vexel_cli_test::VexelFolder;

// 测试群 (the account is "Kesu" there) receives a mention, then an urgent
// notice; both arrive long after listening has begun (virtual time).
json listening_office() {
  json office = vexel_cli_test::two_group_office();
  office["wechat"]["messages"] = {{"测试群", {{{"item", "time"}, {"name", "09:00"}}, {{"name", "早"}}}}};
  office["wechat"]["events"] = {
      {{"at", 300.0}, {"kind", "message"}, {"chat", "测试群"}, {"text", "@Kesu 今天开会吗"}},
      {{"at", 301.0}, {"kind", "message"}, {"chat", "测试群"}, {"text", "紧急：服务器今晚维护"}}};
  return office;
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

TEST(VexelListen, RefusesAtStartWhatWouldFailLaterAndNeverShowsAKey) {
  VexelFolder folder;
  folder.write("custom.json", R"([{"source_group": "测试群", "targets": ["项目群"], "mode": "custom"}])");
  folder.write("template.json", R"([{"source_group": "测试群", "targets": ["项目群"], "prefix_template": "[{group}] "}])");
  folder.write("broken.json", "[{");
  folder.write("key", "sk-test-secret\n");
  folder.write("empty-key", " \n");
  const std::string rules = (folder.path() / "custom.json").string();
  const std::string key = (folder.path() / "key").string();
  const std::string url = "http://127.0.0.1:9";
  struct Case {
    std::vector<std::string> args;
    const char* says;
    std::vector<std::string> environment = {};
  } cases[] = {
      {{"listen", "测试群", "--rules", rules}, "custom 模式需要提供 predicate"},
      {{"listen", "测试群", "--rules", (folder.path() / "template.json").string()}, "{group}"},
      {{"listen", "测试群", "--rules", (folder.path() / "broken.json").string()}, "--rules"},
      {{"listen", "测试群", "--rules", (folder.path() / "missing.json").string()}, "cannot read"},
      {{"listen", "测试群", "--ai-base-url", url, "--ai-api-key", "sk-test-secret"}, "--ai-api-key"},
      {{"listen", "测试群", "--ai-base-url", url, "--ai-api-key=sk-test-secret"}, "--ai-api-key"},
      {{"listen", "测试群", "--ai-model", "m1"}, "--ai-base-url"},
      {{"listen", "测试群", "--ai-base-url", url, "--ai-format", "chat", "--ai-model", "m1"}, "--ai-format"},
      {{"listen", "测试群", "--ai-base-url", url, "--ai-key-file", key}, "--ai-model"},
      {{"listen", "测试群", "--ai-base-url", url, "--ai-model", "m1"}, "VEXEL_AI_API_KEY"},
      {{"listen", "测试群", "--ai-base-url", url, "--ai-model", "m1"}, "VEXEL_AI_API_KEY", {"VEXEL_AI_API_KEY= "}},
      {{"listen", "测试群", "--ai-base-url", url, "--ai-model", "m1", "--ai-key-file", (folder.path() / "empty-key").string()},
       "holds no key"},
      {{"listen", "测试群", "--ai-base-url", url, "--ai-model", "m1", "--ai-key-file", key, "--ai-enable-thinking", "yes"},
       "--ai-enable-thinking"},
  };
  for (const auto& c : cases) {
    const auto run = folder.finish(folder.start(c.args, listening_office(), c.environment));
    EXPECT_EQ(run.status, 2) << c.says << ": " << run.err;
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("sk-test-secret"), std::string::npos) << run.err;
    EXPECT_FALSE(run.transcript_written) << "WeChat is not touched";
  }
}

// The listener's own trouble is said, not kept quiet: WeChat quits, which
// closes the group's window.
TEST(VexelListen, SaysWhenAGroupWindowCloses) {
  VexelFolder folder;
  json scenario = listening_office();
  scenario["wechat"]["events"] = {{{"at", 300.0}, {"kind", "quit"}}};
  const auto started = folder.start({"--json", "listen", "测试群", "项目群"}, scenario);
  const std::vector<json> closed{{{"event", "error"}, {"message", "群聊窗口已关闭，不再监听: 测试群"}},
                                 {{"event", "error"}, {"message", "群聊窗口已关闭，不再监听: 项目群"}}};
  const auto said = [&](const json& line) {
    const auto lines = lines_of(read_file(started.out));
    return std::count(lines.begin(), lines.end(), line);
  };
  for (int i = 0; i < 600 && !(said(closed[0]) && said(closed[1])); ++i) platform::clock().sleep(0.05);
  platform::processes().terminate(started.pid);
  const auto run = folder.finish(started);
  EXPECT_EQ(run.status, 0) << run.err;
  for (const auto& line : closed) EXPECT_EQ(said(line), 1) << line.dump() << "\nin\n" << run.out;
}

TEST(VexelListen, PlainOutputKeepsEachEventOnItsLine) {
  VexelFolder folder;
  json scenario = listening_office();
  scenario["wechat"]["events"] = {
      {{"at", 300.0}, {"kind", "message"}, {"chat", "测试群"}, {"text", "第一行\n第二行\u2028\u001b[31m红\\"}}};
  const auto started = folder.start({"listen", "测试群"}, scenario);
  for (int i = 0; i < 600 && read_file(started.out).empty(); ++i) platform::clock().sleep(0.05);
  platform::processes().terminate(started.pid);
  const auto run = folder.finish(started);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "[测试群] 第一行\\n第二行\\u2028\\x1b[31m红\\\\\n");
}

}  // namespace
