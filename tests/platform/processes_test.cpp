/*
 * Starts real child processes through the native process layer and checks what comes back from
 * them: exit statuses, signals, output files, sessions, whole process trees and the interrupt
 * flag. A test usually starts a child with run_shell, follows it through a file the child writes
 * or by polling, and then collects it with wait, which also forgets the id. Ordering between test
 * and child rests on those files and polls, not on fixed delays. The last part needs no process:
 * it builds Windows command lines and splits them again with a splitter written here, so quoting
 * is checked by its round trip.
 */
#include "platform/processes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/windows_command_line.h"

namespace fs = std::filesystem;
using platform::ProcessId;
using platform::SpawnOptions;

namespace {

class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    // Two random numbers in the name keep test programs that run at the same time out of each
    // other's folders.
    path_ = fs::temp_directory_path() / ("kesu-processes-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    // With an error_code the removal cannot throw; an exception leaving a destructor would end the
    // whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// A file that does not exist yet reads as an empty string, which the polling loops below count as
// "not written yet".
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

platform::Processes& processes() { return platform::native_processes(); }

// An empty output path means no output file. A detached program cannot be collected with wait
// afterwards, see DetachedProgramIsNotOurChild.
ProcessId run_shell(const std::string& script, const fs::path& output = {}, bool detached = false) {
  return processes().spawn(SpawnOptions{{"sh", "-c", script}, output.string(), detached});
}

// Reads a file a child writes, waiting (really) until it is complete.
std::string wait_for_line(const fs::path& path) {
  // 500 rounds of 10 ms give a slow machine about 5 s before the test fails.
  for (int i = 0; i < 500; ++i) {
    const std::string content = read_file(path);
    // The final newline is the sign that the line is whole: a read that catches "12" of "1234\n"
    // goes round again, and the full text comes back as "1234".
    if (!content.empty() && content.back() == '\n') return content.substr(0, content.size() - 1);
    platform::native_clock().sleep(0.01);
  }
  ADD_FAILURE() << "no line in " << path;
  return "";
}

// Only asks and does not collect, so it also works for detached programs and leaves the status of
// a child for a later wait.
bool ends_soon(ProcessId pid) {
  for (int i = 0; i < 500; ++i) {
    if (!processes().is_running(pid)) return true;
    platform::native_clock().sleep(0.01);
  }
  return false;
}

}  // namespace

TEST(Processes, ChildGetsNullInputAndAppendsBothOutputsToTheFile) {
  TempFolder dir;
  const fs::path log = dir / "agent.log";
  // The earlier line shows that the log is opened for appending; a truncating open would lose it.
  std::ofstream(log) << "earlier line\n";
  // With null input the read meets the end at once and fails, so the child prints no-input and
  // does not hang on a terminal. The odd status 7 shows that the number itself is passed on.
  const ProcessId pid = run_shell("echo out; echo err >&2; if read x; then echo got-input; else echo no-input; fi; exit 7", log);
  EXPECT_EQ(processes().wait(pid, 10), 7);
  EXPECT_EQ(read_file(log), "earlier line\nout\nerr\nno-input\n");

  // Without a file, output goes nowhere and the status still comes back.
  EXPECT_EQ(processes().wait(run_shell("echo lost; exit 3"), 10), 3);
}

TEST(Processes, ExitStatusesAndSignalsAsReported) {
  struct Case {
    std::string script;
    int expected;
  };
  // A child ended by a signal reports 128 plus its number, as shells do: KILL is 9 and gives 137,
  // TERM is 15 and gives 143. Here $$ is the shell's own id, so it signals itself.
  const Case cases[] = {{"exit 0", 0}, {"exit 2", 2}, {"exit 255", 255}, {"kill -KILL $$", 128 + SIGKILL},
                        {"kill -TERM $$", 128 + SIGTERM}};
  for (const auto& c : cases) EXPECT_EQ(processes().wait(run_shell(c.script), 10), c.expected) << c.script;
}

TEST(Processes, TimedWaitTerminateAndKill) {
  // The exec replaces the shell, so the signal reaches sleep itself. Without it the shell could
  // die and leave sleep running.
  const ProcessId sleeper = run_shell("exec sleep 30");
  EXPECT_TRUE(processes().is_running(sleeper));
  // A wait of 0 is a plain look; nullopt means still running and leaves the child to be collected
  // later.
  EXPECT_EQ(processes().wait(sleeper, 0), std::nullopt);
  EXPECT_EQ(processes().wait(sleeper, 0.1), std::nullopt);
  processes().terminate(sleeper);
  EXPECT_EQ(processes().wait(sleeper, 10), 128 + SIGTERM);
  // Collected once: the id is forgotten afterwards.
  EXPECT_THROW(processes().wait(sleeper, 0), std::invalid_argument);
  EXPECT_FALSE(processes().is_running(sleeper));

  // A child that ignores the polite request is still there until killed.
  TempFolder dir;
  // The file is written after the trap is set. Were terminate sent before that, the shell would
  // die of it and the test would fail by chance.
  const ProcessId stubborn = run_shell("trap '' TERM; echo ready > " + (dir / "ready").string() + "; while :; do sleep 0.05; done");
  wait_for_line(dir / "ready");
  processes().terminate(stubborn);
  EXPECT_EQ(processes().wait(stubborn, 0.3), std::nullopt);
  processes().kill(stubborn);
  EXPECT_EQ(processes().wait(stubborn, 10), 128 + SIGKILL);
}

TEST(Processes, TimedWaitRunsOnTheInstalledClock) {
  platform::VirtualClock virtual_clock;
  const ProcessId sleeper = run_shell("exec sleep 30");
  const auto started = std::chrono::steady_clock::now();
  {
    platform::ScopedPlatform guard(platform::Platform{.clock = &virtual_clock});
    // The 60 s pass on the virtual clock alone, while the real sleep of 30 s has hardly begun;
    // that is why the child is still there at the "end" of the wait.
    EXPECT_EQ(processes().wait(sleeper, 60), std::nullopt);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_GE(virtual_clock.monotonic(), 60.0);
  // The scope above has closed, so the wait for the real death of the child runs on real time
  // again.
  processes().kill(sleeper);
  EXPECT_EQ(processes().wait(sleeper, 10), 128 + SIGKILL);
}

TEST(Processes, ChildRunsInItsOwnSessionWithoutOurDescriptors) {
  TempFolder dir;
  const fs::path log = dir / "out.log";
  // The sed drops everything up to the last ") ", so a program name with blanks cannot shift the
  // fields. What remains starts with state, parent, group and session, which makes $4 the session:
  // "1234 (sh) S 1 1234 1234" gives 1234. A session equal to the own id means the child leads it.
  const ProcessId pid = run_shell("set -- $(sed 's/.*) //' /proc/$$/stat); echo session=$4 self=$$", log);
  EXPECT_EQ(processes().wait(pid, 10), 0);
  EXPECT_EQ(read_file(log), "session=" + std::to_string(pid) + " self=" + std::to_string(pid) + "\n");

  // A descriptor of ours without close-on-exec must not reach the child:
  // it sees its three standard streams and the folder it lists (3).
  std::ofstream held(dir / "held.txt");
  const fs::path fds = dir / "fds.log";
  // Runs ls directly, since a shell between could hold descriptors of its own.
  EXPECT_EQ(processes().wait(processes().spawn(SpawnOptions{{"ls", "/proc/self/fd"}, fds.string()}), 10), 0);
  EXPECT_EQ(read_file(fds), "0\n1\n2\n3\n");
}

TEST(Processes, StartFailuresAreReported) {
  TempFolder dir;
  std::ofstream(dir / "not-executable") << "#!/bin/sh\n";
  // A name not on the search path, a missing path, a file without execute permission (attached and
  // detached), an output file in a missing folder, and an empty command. The detached case matters
  // because the failure has to find its way back from a program that is not our child.
  const SpawnOptions failing[] = {
      {{"kesu-no-such-program-anywhere"}, "", false},
      {{(dir / "missing").string()}, "", false},
      {{(dir / "not-executable").string()}, "", false},
      {{(dir / "not-executable").string()}, "", true},
      {{"sh", "-c", "exit 0"}, (dir / "no-such-folder" / "log").string(), false},
      {{}, "", false},
  };
  for (const auto& options : failing) {
    EXPECT_ANY_THROW(processes().spawn(options)) << (options.command.empty() ? "(empty)" : options.command[0]);
  }
}

TEST(Processes, KillTreeEndsTheProcessAndAllItsDescendants) {
  TempFolder dir;
  const fs::path pids = dir / "pids";
  // A parent with a child that itself has a child, all sleeping.
  const ProcessId root = run_shell("sh -c 'sleep 30 & echo $! >> " + pids.string() + "; wait' & echo $! >> " +
                                   pids.string() + "; sleep 30 & echo $! >> " + pids.string() + "; wait");
  std::set<ProcessId> members;
  for (int i = 0; i < 500 && members.size() < 3; ++i) {
    // Starting over each round drops ids from a half-written file, such as 12 for 1234, which
    // would otherwise stay in the set and count towards the three.
    members.clear();
    std::istringstream in(read_file(pids));
    for (ProcessId pid; in >> pid;) members.insert(pid);
    platform::native_clock().sleep(0.01);
  }
  ASSERT_EQ(members.size(), 3u);
  // A child of this program outside the tree: it must survive, or kill_tree reached too far.
  const ProcessId bystander = run_shell("exec sleep 30");

  processes().kill_tree(root);
  // Gone by the time the call returns.
  for (const ProcessId member : members) EXPECT_FALSE(processes().is_running(member)) << member;
  EXPECT_FALSE(processes().is_running(root));
  // The root's status is still there to collect, and a wait of 0 suffices because it has already
  // ended.
  EXPECT_EQ(processes().wait(root, 0), 128 + SIGKILL);
  EXPECT_TRUE(processes().is_running(bystander));
  processes().kill(bystander);
  EXPECT_EQ(processes().wait(bystander, 10), 128 + SIGKILL);
}

TEST(Processes, DetachedProgramIsNotOurChild) {
  TempFolder dir;
  // The id outlives the exec, so the number the shell writes is also that of the sleep that
  // replaces it, and it must be the one spawn returned.
  const ProcessId pid = run_shell("echo $$ > " + (dir / "pid").string() + "; exec sleep 30", {}, true);
  EXPECT_EQ(wait_for_line(dir / "pid"), std::to_string(pid));
  EXPECT_TRUE(processes().is_running(pid));
  EXPECT_THROW(processes().wait(pid, 0), std::invalid_argument);
  processes().kill(pid);
  // Polling is the way to see it end, as wait has just refused the id.
  EXPECT_TRUE(ends_soon(pid));
}

TEST(Processes, QueriesAboutProcesses) {
  auto& p = processes();
  const ProcessId self = p.own_pid();
  EXPECT_TRUE(p.is_running(self));
  EXPECT_TRUE(fs::path(p.own_executable()).is_absolute());
  // Compares the files, not the path strings, because /proc/self/exe is a link.
  EXPECT_TRUE(fs::equivalent(p.own_executable(), "/proc/self/exe"));
  EXPECT_EQ(p.image_path(self), p.own_executable());
  EXPECT_TRUE(p.runs_own_program(self));

  const ProcessId shell = run_shell("exec sleep 30");
  // The child runs the shell's program until its exec, so the path is polled until it changes. The
  // canonical form is needed where /bin or sleep is itself a link.
  for (int i = 0; i < 500 && p.image_path(shell) != fs::canonical("/bin/sleep").string(); ++i) {
    platform::native_clock().sleep(0.01);
  }
  EXPECT_EQ(p.image_path(shell), fs::canonical("/bin/sleep").string());
  EXPECT_FALSE(p.runs_own_program(shell));
  p.kill(shell);
  // Ended but not yet collected is already "not running".
  EXPECT_TRUE(ends_soon(shell));
  EXPECT_EQ(p.wait(shell, 10), 128 + SIGKILL);
  // Once collected, the id names no process and its path is empty.
  EXPECT_EQ(p.image_path(shell), "");
  EXPECT_FALSE(p.runs_own_program(shell));

  // To the POSIX kill call, 0 and negative numbers mean process groups, and -1 means every process
  // it may signal. Taken as ids they could seem to be running, so they must count as no process.
  for (ProcessId invalid : {ProcessId{0}, ProcessId{-1}, ProcessId{-12345}}) {
    EXPECT_FALSE(p.is_running(invalid));
    EXPECT_EQ(p.image_path(invalid), "");
    EXPECT_FALSE(p.runs_own_program(invalid));
  }
}

TEST(Processes, InterruptSetsTheFlagInsteadOfEndingTheProcess) {
  auto& p = processes();
  // Must come before the raise: the default action of SIGINT would end the test program. Calling
  // it again clears the flag.
  p.catch_interrupts();
  EXPECT_FALSE(p.interrupted());
  std::raise(SIGINT);
  EXPECT_TRUE(p.interrupted());
  p.catch_interrupts();
  EXPECT_FALSE(p.interrupted());
}

// A wait for the interrupt is woken by it, also when it comes from another
// thread while the wait is on, and an interrupt caught before a new catch
// does not wake the next wait.
TEST(Processes, AWaitForTheInterruptEndsWhenItComes) {
  auto& p = processes();
  p.catch_interrupts();
  EXPECT_FALSE(p.wait_for_interrupt(0.05));
  std::thread interrupter([] {
    platform::native_clock().sleep(0.1);
    // The signal is raised in this thread while the main one waits, so the wake-up has to cross
    // threads.
    std::raise(SIGINT);
  });
  const double started = platform::native_clock().monotonic();
  EXPECT_TRUE(p.wait_for_interrupt(30));
  // Woken when it came, not at the end of the wait (a wide bound: it holds
  // on a loaded machine).
  EXPECT_LT(platform::native_clock().monotonic() - started, 15.0) << "not woken by the interrupt";
  // Destroying a thread that was not joined ends the program. The checks above are EXPECT, which
  // go on after a failure, so the join is reached.
  interrupter.join();
  p.catch_interrupts();
  EXPECT_FALSE(p.wait_for_interrupt(0.05));
}

namespace {

// How a Windows program splits its command line (CommandLineToArgvW and the
// C runtime, for arguments after the program name).
std::vector<std::string> split_windows_arguments(const std::string& line) {
  // Handles one argument per outer round. Backslashes are counted first, because their meaning
  // depends on whether a quote follows the run.
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    std::string arg;
    bool quoted = false;
    // A blank ends the argument only outside quotes. An opening quote enters this loop too, so ""
    // yields an empty argument instead of none.
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        // Each pair before a quote gives one backslash. An odd one left over makes the quote
        // literal, otherwise the quote opens or closes a quoted part: three backslashes and a
        // quote give one backslash and a quote character.
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2) {
          arg += '"';
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(backslashes, '\\');
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

}  // namespace

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"C:\\Program Files\\Kesu\\kesu-agent.exe", "\"C:\\Program Files\\Kesu\\kesu-agent.exe\""},
      {"C:\\data\\", "C:\\data\\"},
      {"C:\\my data\\", "\"C:\\my data\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"PID eq 1234", "\"PID eq 1234\""},
      {"tab\there", "\"tab\there\""},
      {"名字 测试", "\"名字 测试\""},
  };
  for (const auto& [argument, quoted] : cases) EXPECT_EQ(platform::quote_windows_argument(argument), quoted);
  EXPECT_EQ(platform::windows_command_line({"tasklist", "/FI", "PID eq 42", "/NH"}), "tasklist /FI \"PID eq 42\" /NH");
}

TEST(WindowsCommandLine, EveryArgumentSurvivesTheSplit) {
  const std::vector<std::string> arguments = {
      "--server", "https://example.test/api/", "--name", "前台 电脑", "", "x\\", "\\\\server\\share\\",
      "\"", "\\\"", "a b\\", "trailing\\\\", "mid\"dle", " ", "\t", "--registration-code=ab \"c\" d\\"};
  // One at a time first, so a failure names its argument. The joined line below then shows that no
  // argument runs into its neighbour.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::vector<std::string> one = {"prog", arguments[i]};
    EXPECT_EQ(split_windows_arguments(platform::windows_command_line(one)), one) << i;
  }
  std::vector<std::string> all = {"prog"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(split_windows_arguments(platform::windows_command_line(all)), all);
}
