// Runs the Windows backend's secrets, session lock, processes and
// environment pieces for real (under Wine on Linux: the `wine` tests).
// Prints one line per check and exits 1 when any check fails. The program
// also plays its own child processes, chosen by its first argument.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "process_liveness.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/program_environment.h"
#include "platform/secrets.h"
#include "platform/session_lock.h"
#include "platform/win32/dpapi_secrets.h"

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const char* const kLockName = "Local\\Kesu-Agent-Smoke-Lock";
const std::vector<std::string> kTrickyArgs = {"plain", "two words", "", "say \"hi\"", "C:\\my dir\\", "a\\\\\"b",
                                              "名字 测试", "--flag=x y"};

// --- child roles ---

int child_output(const std::vector<std::string>& args) {
  std::printf("out\n");
  std::fflush(stdout);
  std::fprintf(stderr, "err\n");
  std::fflush(stderr);
  char buffer[16];
  const bool got_input = std::fgets(buffer, sizeof buffer, stdin) != nullptr;
  std::printf("%s\n", got_input ? "input" : "no-input");
  for (std::size_t i = 1; i < args.size(); ++i) std::printf("[%s]\n", args[i].c_str());
  std::printf("env=%s\n", platform::environment_variable("KESU_SMOKE").value_or("(unset)").c_str());
  std::fflush(stdout);
  return 7;
}

int child_hold_lock(const std::vector<std::string>& args) {
  auto lock = platform::acquire_session_lock(kLockName);
  std::ofstream(args.at(1)) << (lock ? "held" : "busy");
  platform::native_clock().sleep(60);
  return 0;
}

int child_tree(const std::vector<std::string>& args) {
  const auto child = platform::processes().spawn({{platform::processes().own_executable(), "sleep"}, ""});
  std::ofstream(args.at(1)) << child;
  platform::native_clock().sleep(60);
  return 0;
}

// --- checks ---

void check_secrets() {
  platform::DpapiSecrets secrets;
  const std::string stored = secrets.protect("注册码-123");
  check(stored.starts_with("kesu-dpapi:v1:") && stored.find("123") == std::string::npos, "DPAPI value is marked");
  check(secrets.unprotect(stored) == "注册码-123", "DPAPI round trip");
  check(secrets.unprotect("plain-old") == "plain-old", "unmarked value comes back unchanged");
  std::string tampered = stored;
  tampered[tampered.size() - 6] = tampered[tampered.size() - 6] == 'A' ? 'B' : 'A';
  bool refused = false;
  try {
    secrets.unprotect(tampered);
  } catch (const platform::SecretError&) {
    refused = true;
  }
  check(refused, "damaged DPAPI value is refused");
}

using win32_test::alive;

// Waits for a file that a child writes (removed first, in case an earlier
// run left one behind).
void expect_file(const std::string& path) { DeleteFileA(path.c_str()); }

bool wait_for_file(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    if (!read_file(path).empty()) return true;
    platform::native_clock().sleep(0.02);
  }
  return false;
}

void check_session_lock(const std::string& folder) {
  auto& processes = platform::processes();
  {
    auto first = platform::acquire_session_lock(kLockName);
    check(first != nullptr, "first holder gets the mutex");
    check(platform::acquire_session_lock(kLockName) == nullptr, "second holder is refused");
  }
  check(platform::acquire_session_lock(kLockName) != nullptr, "released mutex can be taken again");

  const std::string marker = folder + "\\lock-holder.txt";
  expect_file(marker);
  const auto holder = processes.spawn({{processes.own_executable(), "hold-lock", marker}, ""});
  check(wait_for_file(marker) && read_file(marker) == "held", "child process takes the mutex");
  check(platform::acquire_session_lock(kLockName) == nullptr, "mutex held by another process is refused");
  processes.kill(holder);
  processes.wait(holder, 10);
  check(platform::acquire_session_lock(kLockName) != nullptr, "mutex is free once its holder is gone");
}

void check_processes(const std::string& folder) {
  auto& processes = platform::processes();
  const std::string self = processes.own_executable();
  check(!self.empty() && processes.image_path(processes.own_pid()) == self, "own executable path");
  check(processes.is_running(processes.own_pid()), "tasklist finds this process");

  platform::set_environment_variable("KESU_SMOKE", "值 1");
  check(platform::environment_variable("KESU_SMOKE") == "值 1" && std::getenv("KESU_SMOKE") != nullptr,
        "environment variable set for the process and the C runtime");

  const std::string log = folder + "\\child.log";
  std::ofstream(log, std::ios::binary) << "earlier\n";
  std::vector<std::string> command = {self, "output"};
  command.insert(command.end(), kTrickyArgs.begin(), kTrickyArgs.end());
  const auto child = processes.spawn({command, log});
  check(processes.runs_own_program(child), "child runs this program");
  const auto status = processes.wait(child, 30);
  check(status == 7, "exit status of a child");
  std::string expected = "earlier\nout\nerr\nno-input\n";
  for (const auto& arg : kTrickyArgs) expected += "[" + arg + "]\n";
  expected += "env=值 1\n";
  std::string got = read_file(log);
  std::string without_cr;
  for (char c : got) {
    if (c != '\r') without_cr += c;
  }
  check(without_cr == expected, "null input, both outputs appended, arguments and environment intact");
  if (without_cr != expected) std::printf("---\n%s---\n", got.c_str());

  const auto sleeper = processes.spawn({{self, "sleep"}, ""});
  check(!processes.wait(sleeper, 0.2).has_value(), "timed wait gives up while the child runs");
  check(processes.is_running(sleeper), "tasklist finds a running child");
  processes.terminate(sleeper);
  check(processes.wait(sleeper, 10).has_value() && !alive(sleeper), "terminated child ends");
  check(!processes.is_running(sleeper), "tasklist does not find an ended child");

  const std::string tree_file = folder + "\\tree.txt";
  expect_file(tree_file);
  const auto parent = processes.spawn({{self, "tree", tree_file}, ""});
  check(wait_for_file(tree_file), "tree child started its own child");
  const platform::ProcessId grandchild = std::stoll(read_file(tree_file));
  // The grandchild is in no job of its parent's: only the tree kill can end it.
  check(alive(grandchild), "grandchild runs before the tree is killed");
  processes.kill_tree(parent);
  const bool tree_ended = !alive(parent) && !alive(grandchild);
  check(tree_ended, "taskkill /T ends the whole tree");
  if (!tree_ended) {
    processes.kill(parent);
    processes.kill(grandchild);
  }
  processes.wait(parent, 10);

  const std::string detached_file = folder + "\\detached.txt";
  expect_file(detached_file);
  const auto detached = processes.spawn({{self, "hold-lock", detached_file}, "", true});
  check(wait_for_file(detached_file), "detached process runs");
  bool not_ours = false;
  try {
    processes.wait(detached, 0);
  } catch (const std::invalid_argument&) {
    not_ours = true;
  }
  check(not_ours, "detached process is not waited for");
  processes.kill(detached);
  for (int i = 0; i < 100 && alive(detached); ++i) platform::native_clock().sleep(0.02);
  check(!alive(detached), "killed process ends");
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = platform::program_arguments(argc, argv);
  const std::string role = args.empty() ? "" : args[0];
  if (role == "output") return child_output(args);
  if (role == "hold-lock") return child_hold_lock(args);
  if (role == "tree") return child_tree(args);
  if (role == "sleep") {
    platform::native_clock().sleep(60);
    return 0;
  }
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + "kesu-smoke-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  try {
    check_secrets();
    check_session_lock(folder);
    check_processes(folder);
  } catch (const std::exception& e) {
    check(false, std::string("unexpected failure: ") + e.what());
  }
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
