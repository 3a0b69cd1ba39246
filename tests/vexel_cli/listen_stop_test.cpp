// `vexel listen` stops cleanly on Ctrl+C while it is busy: the AI service
// is slow (it holds every answer back, so a request is always in progress
// and more mentions wait for it) and forwards queue up faster than WeChat
// takes them. Every run must end within 5 s of the interrupt, with status
// 0 and without a sanitizer report. A stop that is held up ends at once on
// a second Ctrl+C, with status 130.
//
// KESU_LISTEN_STOP_RUNS sets the number of runs (default 5):
//   KESU_LISTEN_STOP_RUNS=200 build/tsan/tests/vexel_thread_tests --gtest_filter='VexelListenStop.*'
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>

#include "platform/clock.h"
#include "support/ai_service.h"
#include "listen_office.h"
#include "vexel_run.h"

namespace {

using jsonx::json;
using vexel_cli_test::read_file;
using vexel_cli_test::VexelFolder;

constexpr double STOP_LIMIT_SECONDS = 5.0;

int runs() {
  const char* given = std::getenv("KESU_LISTEN_STOP_RUNS");
  const int n = given ? std::atoi(given) : 0;
  return n > 0 ? n : 5;
}

// 测试群 (the account is "Kesu" there) gets a mention every 0.2 s from
// t=300 on, a hundred in all; each is forwarded and asked of the AI.
json busy_office() {
  json office = vexel_cli_test::two_group_office();
  for (int i = 0; i < 100; ++i)
    office["wechat"]["events"].push_back(
        {{"at", 300.0 + i * 0.2}, {"kind", "message"}, {"chat", "测试群"}, {"text", "@Kesu 问题 " + std::to_string(i)}});
  return office;
}

std::size_t forwards_sent(const VexelFolder::Started& started) {
  std::size_t n = 0;
  for (const auto& line : VexelFolder::transcript_of(started))
    if (line["event"] == "sent" && line["chat"] == "项目群") ++n;
  return n;
}

bool sanitizer_report(const std::string& err) {
  return err.find("ThreadSanitizer") != std::string::npos || err.find("AddressSanitizer") != std::string::npos ||
         err.find("runtime error:") != std::string::npos;
}

TEST(VexelListenStop, CtrlCWhileBusyEndsWithinFiveSecondsWithStatusZeroEveryTime) {
  testsupport::TestAIService ai;
  VexelFolder folder;
  folder.write("rules.json", R"([{"name": "全部", "source_group": "测试群", "targets": ["项目群"]}])");
  folder.write("key", "sk-stop-test\n");
  const std::vector<std::string> args{"--json", "listen", "测试群", "--rules", (folder.path() / "rules.json").string(),
                                      "--ai-base-url", ai.base_url(), "--ai-model", "m1", "--ai-key-file",
                                      (folder.path() / "key").string()};
  double longest = 0;
  const int total = runs();
  for (int run = 0; run < total; ++run) {
    ai.hold_answers();
    const std::size_t asked_before = ai.count();
    const auto started = folder.start(args, busy_office());
    // Busy: a request waits on the AI service, more mentions than its
    // queue holds have come (the rest were dropped, and said so), and
    // forwards go out.
    bool busy = false;
    for (int i = 0; i < 6000 && !busy; ++i) {
      busy = ai.count() > asked_before && forwards_sent(started) > 0 &&
             read_file(started.out).find("AI 回复跟不上，丢弃消息: 测试群") != std::string::npos;
      if (!busy) platform::clock().sleep(0.01);
    }
    if (!busy) {
      platform::processes().kill(started.pid);
      FAIL() << "run " << run << " never got busy\n" << folder.finish(started).err;
    }

    const auto interrupted_at = std::chrono::steady_clock::now();
    ::kill(static_cast<pid_t>(started.pid), SIGINT);
    const auto result = folder.finish_within(started, STOP_LIMIT_SECONDS);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - interrupted_at).count();
    longest = std::max(longest, took);
    ai.release_answers();

    ASSERT_TRUE(result.ended) << "run " << run << ": still running " << STOP_LIMIT_SECONDS << " s after Ctrl+C\n"
                              << result.err;
    EXPECT_EQ(result.status, 0) << "run " << run << "\n" << result.err;
    EXPECT_FALSE(sanitizer_report(result.err)) << "run " << run << "\n" << result.err;
    EXPECT_EQ(result.out.find("sk-stop-test"), std::string::npos);
    if (::testing::Test::HasFailure()) break;
  }
  std::cout << total << " runs, longest stop " << longest << " s" << std::endl;
  RecordProperty("runs", total);
  RecordProperty("longest_stop_ms", static_cast<int>(longest * 1000));
}

// A stop that cannot finish: with --verbose the library's lines go to
// standard error, and a reader that stopped reading it (a pager left
// waiting) holds every thread that logs, the sender and the stop among
// them. The second Ctrl+C ends the process at once, with status 130.
TEST(VexelListenStop, ASecondCtrlCEndsAHeldUpStopAtOnceWithStatus130) {
  VexelFolder folder;
  folder.write("rules.json", R"([{"name": "全部", "source_group": "测试群", "targets": ["项目群"]}])");
  // Standard error: a pipe of one page that nobody reads.
  const auto err = folder.next_err();
  ASSERT_EQ(::mkfifo(err.c_str(), 0600), 0);
  const int reader = ::open(err.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int capacity = ::fcntl(reader, F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);
  const auto started = folder.start({"--json", "--verbose", "listen", "测试群", "--rules",
                                     (folder.path() / "rules.json").string()},
                                    busy_office());
  auto& processes = platform::processes();
  // Held: the forwards' log lines have filled the pipe (no line fits in
  // what is left), and it stays full.
  const int full = capacity - 512;
  int filled = -1;
  for (int same = 0, i = 0; same < 5 && i < 2000; ++i) {
    int now = 0;
    ::ioctl(reader, FIONREAD, &now);
    same = now == filled && now >= full ? same + 1 : 0;
    filled = now;
    platform::clock().sleep(0.01);
  }
  if (filled < full) {
    processes.kill(started.pid);
    processes.wait(started.pid, 10);
    ::close(reader);
    FAIL() << "the log never filled its pipe";
  }

  ::kill(static_cast<pid_t>(started.pid), SIGINT);
  const bool held = !processes.wait(started.pid, 0.3);
  ::kill(static_cast<pid_t>(started.pid), SIGINT);
  const auto status = processes.wait(started.pid, 2.0);
  if (!status) {
    processes.kill(started.pid);
    processes.wait(started.pid, 10);
  }
  ::close(reader);

  EXPECT_TRUE(held) << "the first Ctrl+C ended it";
  ASSERT_TRUE(status) << "still running 2 s after the second Ctrl+C";
  EXPECT_EQ(*status, 130);
  const std::string out = read_file(started.out);
  EXPECT_NE(out.find(R"({"event":"error","message":"interrupted again: ending at once"})"), std::string::npos) << out;
}

}  // namespace
