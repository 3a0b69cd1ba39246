// What `vexel listen` prints for each thing the pipeline did: a forward
// that went out, one that was skipped as a repeat (never reported as
// sent), failures as error lines (repeats held back), and plain lines that
// no text can break.
#include "vexel_cli/listen_report.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "support/sim_scene.h"
#include "vexel_cli/plain_text.h"

namespace vexel_cli {
namespace {

using jsonx::json;

// Standard output while it lives.
struct CapturedOutput {
  std::ostringstream text;
  std::streambuf* previous = std::cout.rdbuf(text.rdbuf());
  ~CapturedOutput() { std::cout.rdbuf(previous); }
  std::vector<json> lines() const {
    std::vector<json> out;
    std::istringstream in(text.str());
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
  }
};

TEST(ListenReport, ForwardsSkippedRepeatsAndFailures) {
  sim::TestScene scene;  // the throttle's clock
  CapturedOutput output;
  ListenReport report(true);
  const vexel::ForwardAction forward("项目群", "group", " [来自 测试群] 通知 ", "测试群");
  const RuleForwardAction named("紧急转发", forward);
  report.action_done(named, vexel::ActionResult::done, "");
  report.action_done(named, vexel::ActionResult::skipped_repeat, "");
  report.action_done(named, vexel::ActionResult::failed, "");
  report.action_done(named, vexel::ActionResult::failed, "");  // held back
  report.action_done(vexel::ReplyAction("测试群", "好"), vexel::ActionResult::failed, "未监听群聊: 测试群");
  scene.clock().advance(61);
  report.action_done(forward, vexel::ActionResult::failed, "");

  EXPECT_EQ(output.lines(),
            (std::vector<json>{
                {{"event", "forward"}, {"rule", "紧急转发"}, {"target", "项目群"}, {"text", "[来自 测试群] 通知"}},
                {{"event", "forward_skipped"}, {"rule", "紧急转发"}, {"target", "项目群"}, {"text", "[来自 测试群] 通知"}},
                {{"event", "error"}, {"message", "[测试群 -> 项目群] 转发失败"}},
                {{"event", "error"}, {"message", "未监听群聊: 测试群"}},
                {{"event", "error"}, {"message", "[测试群 -> 项目群] 转发失败 (此前又发生 1 次)"}},
            }));
}

TEST(ListenReport, PlainLinesEscapeWhatWouldBreakThem) {
  const std::pair<std::string, std::string> cases[] = {
      {"普通的话", "普通的话"},
      {"a\nb\r\tc", "a\\nb\\r\\tc"},
      {"\x1b[2J清屏", "\\x1b[2J清屏"},
      {"x\u2028y\u2029z\u0085", "x\\u2028y\\u2029z\\u0085"},
      {"back\\slash\x7f", "back\\\\slash\\x7f"},
      {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& [raw, printed] : cases) EXPECT_EQ(printable_line(raw), printed) << printed;
}

}  // namespace
}  // namespace vexel_cli
