// The process backend's use of the system: its commands by their full path
// (a look-alike planted in the current folder is never run), a time limit
// on every command it waits for, and the fallback start of a program for
// the user that leaves the agent's job and tree, so that stopping the agent
// leaves that program running.
#include <gtest/gtest.h>

#include <windows.h>

#include "desktop_programs.h"
#include "process_liveness.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/win32/create_process.h"
#include "platform/win32/system_commands.h"

namespace {

namespace fs = std::filesystem;
using win32_test::read_file;

fs::path process_helper() {
  return fs::path(platform::processes().own_executable()).parent_path() / "win32_process_helper.exe";
}

using win32_test::alive;

// Runs the test's body in `folder` as the current folder.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

TEST(SystemCommands, ALookAlikeInTheCurrentFolderIsNeverRun) {
  win32_test::TempFolder folder;
  fs::copy_file(process_helper(), folder.path() / "tasklist.exe");
  fs::copy_file(process_helper(), folder.path() / "taskkill.exe");
  InFolder here(folder.path());
  // The look-alike answers a bare name: it echoes the id, which would read
  // as a running process.
  const std::string planted = platform::win32::run_captured({"tasklist", "/FI", "PID eq 999996", "/NH"}, 10);
  ASSERT_NE(planted.find("PID eq 999996"), std::string::npos) << "the look-alike is not reachable by name here";

  EXPECT_EQ(platform::win32::system_program("tasklist.exe").find(folder.path().string()), std::string::npos);
  EXPECT_FALSE(platform::processes().is_running(999996));
  EXPECT_TRUE(platform::processes().is_running(platform::processes().own_pid()));
}

TEST(SystemCommands, ACommandThatHangsIsEndedAtItsLimit) {
  const double started = platform::clock().monotonic();
  EXPECT_THROW(platform::win32::run_captured({process_helper().string(), "sleep", "60"}, 1), std::runtime_error);
  EXPECT_LT(platform::clock().monotonic() - started, 15);
  // What a command prints is still read whole when it ends in time.
  const std::string printed = platform::win32::run_captured({platform::win32::system_program("cmd.exe"), "/c", "echo kesu"}, 30);
  EXPECT_NE(printed.find("kesu"), std::string::npos) << printed;
}

TEST(FallbackStart, AProgramStartedForTheUserOutlivesTheAgentsTree) {
  struct Case {
    const char* how;
    bool survives;
  };
  // "child" is how the fallback started it before: inside the job, below the worker.
  const Case cases[] = {{"outside-job", true}, {"child", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    win32_test::TempFolder folder;
    const fs::path stand_in = folder.path() / "stand-in.exe";
    fs::copy_file(process_helper(), stand_in);
    const fs::path pid_file = folder.path() / "stand-in.pid";
    SetEnvironmentVariableW(L"KESU_STAND_IN_PID_FILE", pid_file.wstring().c_str());
    auto& processes = platform::processes();
    const auto supervisor =
        processes.spawn(platform::SpawnOptions{{process_helper().string(), "supervise", c.how, stand_in.string()}});
    const double deadline = platform::clock().monotonic() + 30;
    while (read_file(pid_file).empty() && platform::clock().monotonic() < deadline) platform::clock().sleep(0.05);
    SetEnvironmentVariableW(L"KESU_STAND_IN_PID_FILE", nullptr);
    const std::string text = read_file(pid_file);
    ASSERT_FALSE(text.empty()) << "the stand-in did not start";
    const platform::ProcessId started = std::stoll(text);

    // As "停止" does: the supervisor's tree goes, and its job closes with it.
    processes.kill_tree(supervisor);
    processes.wait(supervisor, 10);
    platform::clock().sleep(1);
    EXPECT_EQ(alive(started), c.survives);
    if (HANDLE left = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(started))) {
      TerminateProcess(left, 0);
      CloseHandle(left);
    }
  }
}

}  // namespace
