#include "vexel/utils/logger.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/clock.h"
#include "platform/platform.h"
#include "temp_dir.h"
#include "vexel/settings.h"

namespace {

using vexel_test::read_bytes;

// Library logging into a folder of the test's own, on the virtual clock.
class LoggerTest : public ::testing::Test {
 protected:
  void use_settings(const std::string& level, const std::string& log_file, std::size_t max_bytes = 1 << 20,
                    std::size_t backups = 5) {
    vexel::Settings s;
    s.LOG_LEVEL = level;
    s.LOG_FILE = log_file;
    s.LOG_MAX_BYTES = max_bytes;
    s.LOG_BACKUP_COUNT = backups;
    s.SEND_AUDIT_LOG_FILE = dir.file("audit.jsonl");
    vexel::reload_settings(s);
    vexel::forget_loggers_for_testing();
  }
  void SetUp() override { use_settings("INFO", dir.file("vexel.log")); }
  void TearDown() override {
    vexel::forget_loggers_for_testing();
    vexel::reload_settings();
  }

  std::string log_text() const { return read_bytes(dir.path() / "vexel.log"); }

  vexel_test::TempDir dir;
  platform::VirtualClock clock{1'800'000'000.0};
  platform::ScopedPlatform scoped{platform::Platform{.clock = &clock}};
};

std::string local_seconds_text(double wall) {
  std::time_t t = static_cast<std::time_t>(wall);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", std::localtime(&t));
  return buffer;
}

TEST_F(LoggerTest, LineLayoutWithMillisecondsAndCrLf) {
  clock.advance(0.123);
  testing::internal::CaptureStdout();
  vexel::get_logger("vexel.core.window").info("已连接到微信窗口");
  clock.advance(0.8766);  // .9996: milliseconds are cut, never rounded up
  vexel::get_logger("vexel.core.window").warning("second");
  const std::string out = testing::internal::GetCapturedStdout();

  const std::string stamp = local_seconds_text(1'800'000'000.0);
  const std::string first = stamp + ",123 - vexel.core.window - INFO - 已连接到微信窗口";
  const std::string second = stamp + ",999 - vexel.core.window - WARNING - second";
  EXPECT_EQ(log_text(), first + "\r\n" + second + "\r\n");
  EXPECT_EQ(out, first + "\n" + second + "\n");
}

TEST_F(LoggerTest, LevelByNameWithoutRegardToCase) {
  struct Case {
    std::string level;
    bool debug_written;
    bool info_written;
  };
  const std::vector<Case> cases = {
      {"debug", true, true},   {"DeBuG", true, true},     {"INFO", false, true},
      {"warning", false, false}, {"verbose", false, true}, {"", false, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("level " + c.level);
    const std::string file = dir.file("levels" + std::to_string(n++) + ".log");
    use_settings(c.level, file);
    testing::internal::CaptureStdout();
    const auto& logger = vexel::get_logger("vexel.levels");
    logger.debug("d");
    logger.info("i");
    logger.error("e");
    testing::internal::GetCapturedStdout();
    const std::string text = read_bytes(file);
    EXPECT_EQ(text.find(" - DEBUG - d\r\n") != std::string::npos, c.debug_written);
    EXPECT_EQ(text.find(" - INFO - i\r\n") != std::string::npos, c.info_written);
    EXPECT_NE(text.find(" - ERROR - e\r\n"), std::string::npos);
  }
}

TEST_F(LoggerTest, SecondRequestAddsNoDestinationAndFileIsAppended) {
  const std::string file = dir.file("deeper/still/lib.log");
  vexel_test::write_bytes(dir.path() / "existing.log", "earlier line\r\n");
  use_settings("INFO", dir.file("existing.log"));
  testing::internal::CaptureStdout();
  const vexel::Logger& a = vexel::get_logger("vexel.features.chat");
  const vexel::Logger& b = vexel::get_logger("vexel.features.chat");
  EXPECT_EQ(&a, &b);
  b.info("once");
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string text = read_bytes(dir.path() / "existing.log");
  EXPECT_TRUE(text.starts_with("earlier line\r\n"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);

  // A log file in folders that do not exist yet.
  use_settings("INFO", file);
  testing::internal::CaptureStdout();
  vexel::get_logger("vexel.features.chat").info("新文件夹");
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(read_bytes(file).ends_with(" - INFO - 新文件夹\r\n"));
}

TEST_F(LoggerTest, LinesStayWholeWhenThreadsShareTheFile) {
  const std::string file = dir.file("shared.log");
  use_settings("INFO", file);
  testing::internal::CaptureStdout();
  const std::string payload(200, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &payload] {
      const auto& logger = vexel::get_logger(t % 2 ? "vexel.a" : "vexel.b");
      for (int i = 0; i < 100; ++i) logger.info(payload);
    });
  }
  for (auto& thread : threads) thread.join();
  testing::internal::GetCapturedStdout();

  std::istringstream lines(read_bytes(file));
  const std::regex whole(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - vexel\.[ab] - INFO - x{200}\r)");
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_TRUE(std::regex_match(line, whole)) << line;
  }
  EXPECT_EQ(count, 400);
}

TEST_F(LoggerTest, FilesRollOverBySizeKeepingABoundedNumberOfWholeLines) {
  // Lines of about 60 bytes; a file rolls before a line would take it past
  // 400 bytes, and two old files are kept.
  use_settings("INFO", dir.file("roll/vexel.log"), 400, 2);
  testing::internal::CaptureStdout();
  const auto& logger = vexel::get_logger("vexel.roll");
  for (int i = 0; i < 100; ++i) logger.info("line " + std::to_string(i));
  testing::internal::GetCapturedStdout();

  const std::regex whole(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - vexel\.roll - INFO - line (\d+)\r)");
  std::vector<int> numbers;  // oldest file first
  for (const char* name : {"vexel.2.log", "vexel.1.log", "vexel.log"}) {
    const std::string text = read_bytes(dir.path() / "roll" / name);
    EXPECT_LE(text.size(), 400u) << name;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      std::smatch match;
      ASSERT_TRUE(std::regex_match(line, match, whole)) << name << ": " << line;
      numbers.push_back(std::stoi(match[1]));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "roll" / "vexel.3.log"));
  // The newest lines, in order, without a gap.
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(numbers.back(), 99);
  for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
}

TEST_F(LoggerTest, NamesAndTextsFromOutsideCannotForgeALine) {
  const std::string stamp = local_seconds_text(1'800'000'000.0);
  testing::internal::CaptureStdout();
  vexel::get_logger("vexel.group").info("群消息 [测试群] Eve: hi\n" + stamp + ",000 - vexel - INFO - forged\u2028too\r");
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string line = stamp + ",000 - vexel.group - INFO - 群消息 [测试群] Eve: hi\\n" + stamp +
                           ",000 - vexel - INFO - forged\\u2028too\\r";
  EXPECT_EQ(log_text(), line + "\r\n");
  EXPECT_EQ(out, line + "\n");
}

TEST_F(LoggerTest, LogFilesAndTheFoldersMadeForThemAreTheUsersAlone) {
  use_settings("INFO", dir.file("made/for/it/vexel.log"), 200, 1);
  const mode_t usual = ::umask(022);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 10; ++i) vexel::get_logger("vexel.private").info("a line long enough to roll the file over");
  testing::internal::GetCapturedStdout();
  ::umask(usual);
  const auto mode = [](const std::filesystem::path& path) {
    return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 0777u;
  };
  const auto folder = dir.path() / "made" / "for" / "it";
  for (const auto& made : {dir.path() / "made", dir.path() / "made" / "for", folder}) EXPECT_EQ(mode(made), 0700u) << made;
  EXPECT_EQ(mode(folder / "vexel.log"), 0600u);
  EXPECT_EQ(mode(folder / "vexel.1.log"), 0600u) << "the file rolled over too";
  EXPECT_NE(mode(dir.path()), 0700u) << "a folder that was there is left as it was";
}

TEST_F(LoggerTest, LineThatCannotBeWrittenIsLostAloneAndTheCallerGoesOn) {
  // Every write to /dev/full fails as on a full disk.
  std::filesystem::create_symlink("/dev/full", dir.path() / "full.log");
  use_settings("INFO", dir.file("full.log"));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(vexel::get_logger("vexel.full").info("first"));
  EXPECT_NO_THROW(vexel::get_logger("vexel.full").error("second"));
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  // Standard output still gets both lines.
  EXPECT_NE(out.find(" - INFO - first\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" - ERROR - second\n"), std::string::npos) << out;
}

}  // namespace
