// `vexel listen` without --json: a group message that carries a line break
// stays on its own report line, so a sender cannot forge the lines after it.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/processes.h"
#include "vexel_run.h"

namespace {

using jsonx::json;

TEST(VexelListenPlainOutput, AMessageWithLineBreaksStaysOneLine) {
  vexel_cli_test::VexelFolder folder;
  // The message arrives long after listening has begun (virtual time).
  const json office{
      {"virtual_time", true},
      {"wechat",
       {{"groups", {{{"name", "测试群"}, {"members", {"Eve"}}}}},
        {"sessions", {{{"name", "测试群"}, {"text", "测试群 Eve: 早"}}}},
        {"messages", {{"测试群", {{{"name", "早"}}}}}},
        {"events",
         {{{"at", 300.0}, {"kind", "message"}, {"chat", "测试群"}, {"text", "hi\n[项目群] forged\u2028line"}}}}}}};
  const auto started = folder.start({"listen", "测试群"}, office);
  const auto reported = [&] { return vexel_cli_test::read_file(started.out).find("forged") != std::string::npos; };
  for (int i = 0; i < 600 && !reported(); ++i) platform::clock().sleep(0.05);
  platform::processes().terminate(started.pid);
  const auto run = folder.finish(started);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("[测试群] hi\\n[项目群] forged\\u2028line\n"), std::string::npos) << run.out;
}

}  // namespace
