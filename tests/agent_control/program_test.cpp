// kesu-agent as a real program: the mode dispatch, worker mode, and the
// supervisor keeping the real worker alive against the test control plane.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <regex>

#include "common/json.h"
#include "control_fixture.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "support/child_processes.h"
#include "support/control_plane.h"

namespace fs = std::filesystem;
using control_test::eventually;
using jsonx::json;
using control_test::read_file;
using control_test::run_program;
using control_test::start_program;
using control_test::TempDir;
using platform::ProcessId;
using testsupport::children_of;
using testsupport::Reply;
using testsupport::TestControlPlane;

namespace {

platform::Processes& processes() { return platform::native_processes(); }

// A command's status in agent.db, read without taking part in the worker's
// own start-up recovery.
std::string command_status(const fs::path& db_path, const std::string& command_id) {
  sqlite3* db = nullptr;
  std::string status;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 1000);
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT status FROM commands WHERE command_id = ?", -1, &query, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(query, 1, command_id.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(query) == SQLITE_ROW) status = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
    }
    sqlite3_finalize(query);
  }
  sqlite3_close(db);
  return status;
}

// Ends a program the test started, whatever it started itself.
struct Reaper {
  ProcessId pid;
  ~Reaper() {
    if (processes().is_running(pid)) processes().kill_tree(pid);
    try {
      processes().wait(pid, 10);
    } catch (const std::invalid_argument&) {
      // already collected by the test
    }
  }
};

}  // namespace

TEST(Program, BadCommandLinesEndEarlyAndTouchNoFile) {
  TempDir dir;
  const fs::path state = dir / "state";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string in_stderr;
  };
  const Case cases[] = {
      {{"--worker", "--supervisor", "--state-dir", state.string()}, 2, "--worker excludes --supervisor"},
      {{"--start", "--stop", "--state-dir", state.string()}, 2, "--start excludes --stop"},
      {{"--start", "--supervisor", "--state-dir", state.string()}, 2, "--supervisor excludes --start"},
      {{"--stop", "--worker", "--state-dir", state.string()}, 2, "--worker excludes --stop"},
      {{"--supervisor", "--poll-seconds", "ten", "--state-dir", state.string()}, 2, "--poll-seconds"},
      {{"--supervisor", "--state-dir", state.string()}, 1, "--server is required for supervisor mode\n"},
      {{"--supervisor", "--server", "", "--state-dir", state.string()}, 1, "--server is required for supervisor mode\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto run = start_program(dir.path(), c.args);
    EXPECT_EQ(run_program(run), c.status);
    EXPECT_NE(run.stderr_text().find(c.in_stderr), std::string::npos) << run.stderr_text();
    EXPECT_FALSE(fs::exists(state));
  }
}

TEST(Program, WorkerModeRunsTheWorkerWithItsStateInTheGivenDirectory) {
  TempDir dir;
  TestControlPlane cp;
  const fs::path state = dir / "state";
  auto run = start_program(dir.path(), {"--worker", "--state-dir", state.string(), "--server", cp.base_url() + "/",
                                        "--name", "前台电脑", "--registration-code", "REG-1"});
  Reaper reaper{run.pid};
  ASSERT_TRUE(eventually([&] { return cp.count(TestControlPlane::HEARTBEAT) >= 1; })) << run.stderr_text();
  // KESU_STATE_DIR was not in its environment: worker mode pointed it there.
  EXPECT_TRUE(fs::exists(state / "agent.db"));
  EXPECT_TRUE(fs::exists(state / "worker-activity.json"));
  EXPECT_EQ(read_file(state / "worker-status.json"), R"({"state":"starting"})");
  const auto enrolment = cp.requests_to(TestControlPlane::REGISTER);
  ASSERT_EQ(enrolment.size(), 1u);
  EXPECT_EQ(enrolment[0].json->at("registration_code"), "REG-1");
  EXPECT_EQ(enrolment[0].json->at("agent_name"), "前台电脑");
  // The line follows the control plane's answer, which the count above may precede.
  EXPECT_TRUE(eventually([&] { return run.stdout_text().find("Heartbeat sent") != std::string::npos; }))
      << run.stdout_text();
}

TEST(Program, WorkerModePassesTheWorkersUsageErrorThrough) {
  TempDir dir;
  const fs::path state = dir / "state";
  auto run = start_program(dir.path(), {"--worker", "--state-dir", state.string()});
  EXPECT_EQ(run_program(run), 2);
  EXPECT_NE(run.stderr_text().find("--server is required"), std::string::npos) << run.stderr_text();
  EXPECT_EQ(read_file(state / "worker-status.json"), R"({"state":"starting"})");
}

TEST(Program, FailureEscapingTheWorkerIsRecordedAndGivesThree) {
  TempDir dir;
  TestControlPlane cp;
  const fs::path state = dir / "state";
  // A reply that is not JSON, under a base URL long enough that the
  // failure's text runs past 1,000 characters.
  const std::string prefix = "/" + std::string(1000, 'p');
  cp.set_reply("POST", prefix + TestControlPlane::REGISTER, Reply::text(200, "<html>not json</html>"));
  auto run = start_program(dir.path(), {"--worker", "--state-dir", state.string(), "--server",
                                        cp.base_url() + prefix, "--registration-code", "REG-1"});
  EXPECT_EQ(run_program(run), 3);

  const auto status = jsonx::parse(read_file(state / "worker-status.json"));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->at("state"), "error");
  const std::string message = status->at("message").get<std::string>();
  EXPECT_EQ(message.size(), 400u);
  EXPECT_EQ(run.stdout_text().substr(run.stdout_text().rfind("Agent worker failed: ")),
            "Agent worker failed: " + message + "\n");
  // The details on standard error carry the whole text.
  const std::string details = run.stderr_text();
  EXPECT_NE(details.find(": " + message), std::string::npos) << details;
  EXPECT_GT(details.size(), 1000u);
}

TEST(Program, SupervisorEndsWhenTheWorkerRejectsItsConfiguration) {
  TempDir dir;
  TestControlPlane cp;
  const fs::path state = dir / "Data";
  // First run without a registration code: the worker's usage error (2).
  auto run = start_program(dir.path(), {"--supervisor", "--state-dir", state.string(), "--server", cp.base_url(),
                                        "--watchdog-seconds", "30"});
  EXPECT_EQ(run_program(run), 2);
  const std::string log = read_file(dir / "logs" / "agent.log");
  EXPECT_TRUE(std::regex_match(log, std::regex("Supervisor starting worker; watchdog=30s\r\n"
                                               "[^]*first run requires --registration-code\n"
                                               "Supervisor observed worker exit code 2; restarting\\.\r\n")))
      << log;
  EXPECT_FALSE(fs::exists(state / "supervisor.pid"));
  EXPECT_EQ(read_file(state / "worker-status.json"), R"({"state":"starting"})");
  EXPECT_EQ(cp.count(TestControlPlane::REGISTER), 0u);
}

TEST(Program, SupervisorRestartsAKilledWorkerWhichReportsTheInterruptedCommand) {
  TempDir dir;
  TestControlPlane cp;
  const fs::path state = dir / "state";
  // A WeChat with groups to send to. Each send takes its UI pauses in real
  // time, so a batch to six groups keeps the command running for seconds.
  json groups = json::array(), sessions = json::array(), targets = json::array();
  for (int i = 1; i <= 6; ++i) {
    const std::string name = "测试群" + std::to_string(i);
    groups.push_back({{"name", name}, {"members", {"Bob"}}});
    sessions.push_back({{"name", name}, {"text", name + " Bob: 早"}});
    targets.push_back(name);
  }
  control_test::write_file(dir / "scenario.json",
                           jsonx::dump(json{{"wechat", {{"groups", groups}, {"sessions", sessions}}}}));
  auto run = start_program(dir.path(), {"--supervisor", "--state-dir", state.string(), "--server", cp.base_url(),
                                        "--registration-code", "REG-1", "--poll-seconds", "1"},
                           {"KESU_SIM_SCENARIO=" + (dir / "scenario.json").string(),
                            "KESU_SIM_TRANSCRIPT=" + (dir / "transcript.jsonl").string()});
  Reaper reaper{run.pid};
  ASSERT_TRUE(eventually([&] { return cp.count(TestControlPlane::HEARTBEAT) >= 1; })) << run.stderr_text();
  EXPECT_EQ(read_file(state / "supervisor.pid"), std::to_string(run.pid));
  const auto workers = children_of(run.pid);
  ASSERT_EQ(workers.size(), 1u);

  // Kill the worker while it drives WeChat for a command.
  cp.queue_command("interrupted", "send_text",
                   {{"target", targets[0]}, {"targets", targets}, {"message", "hello"}, {"target_type", "group"}});
  ASSERT_TRUE(eventually([&] { return command_status(state / "agent.db", "interrupted") == "running"; }))
      << command_status(state / "agent.db", "interrupted") << "\n" << read_file(state / "logs" / "agent.log");
  processes().kill(workers[0]);

  // The supervisor notices within 2 s and starts a new worker 8 s later.
  ASSERT_TRUE(eventually([&] { return !cp.results().empty(); }, 40)) << read_file(state / "logs" / "agent.log");
  const auto result = cp.results().front();
  EXPECT_EQ(result.command_id, "interrupted");
  EXPECT_EQ(result.status, "failed");
  EXPECT_EQ(result.result.at("error_type"), "AgentRestarted");
  EXPECT_EQ(cp.count(TestControlPlane::REGISTER), 1u);  // the new worker uses the stored token

  const std::string log = read_file(state / "logs" / "agent.log");
  EXPECT_NE(log.find("Supervisor observed worker exit code 137; restarting.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Supervisor starting worker; watchdog=180s\r\n", log.find("exit code 137")), std::string::npos);
  const auto restarted = children_of(run.pid);
  ASSERT_EQ(restarted.size(), 1u);
  EXPECT_NE(restarted[0], workers[0]);
  EXPECT_EQ(processes().image_path(restarted[0]), processes().image_path(run.pid));
}

TEST(Program, LostSecretKeyStopsTheSupervisorUntilTheAgentEnrolsAgain) {
  TempDir dir;
  TestControlPlane cp;
  const fs::path state = dir / "data";
  const std::vector<std::string> supervisor{"--supervisor", "--state-dir", state.string(), "--server", cp.base_url()};
  auto with_code = supervisor;
  with_code.insert(with_code.end(), {"--registration-code", "REG-1"});
  const auto heartbeats_after_enrolments = [&](std::size_t enrolments) {
    return eventually([&] {
      return cp.count(TestControlPlane::REGISTER) == enrolments && cp.count(TestControlPlane::HEARTBEAT) >= 1;
    });
  };
  {
    auto first = start_program(dir.path(), with_code);
    Reaper reaper{first.pid};
    ASSERT_TRUE(heartbeats_after_enrolments(1)) << read_file(dir / "logs" / "agent.log");
  }
  ASSERT_TRUE(fs::remove(dir / "config" / "kesu-agent" / "secret.key"));
  cp.clear_recorded();

  // Without a code: one worker start, the fix named in the log, status 2.
  auto stopped = start_program(dir.path(), supervisor);
  EXPECT_EQ(run_program(stopped), 2);
  const std::string log = read_file(dir / "logs" / "agent.log");
  EXPECT_NE(log.find("The stored access token can no longer be decrypted (the secret key file "), std::string::npos)
      << log;
  EXPECT_NE(log.find("Supervisor observed worker exit code 2; restarting.\r\n"), std::string::npos) << log;
  EXPECT_EQ(cp.requests().size(), 0u);

  // With a code the agent enrols again under a new key and works.
  auto again = start_program(dir.path(), with_code);
  Reaper reaper{again.pid};
  ASSERT_TRUE(heartbeats_after_enrolments(1)) << read_file(dir / "logs" / "agent.log");
  EXPECT_TRUE(fs::exists(dir / "config" / "kesu-agent" / "secret.key"));
  EXPECT_NE(read_file(dir / "logs" / "agent.log").find("; enrolling again."), std::string::npos);
}

// Contact names, message texts and commands are the agent's user's alone:
// the state folder, the logs folder and every file in them, the library's
// log among them (beside the agent log, not in the current folder), under
// the usual umask, also where an earlier version left them open.
TEST(Program, TheAgentsFilesAreItsUsersAloneWhateverTheUmask) {
  TempDir dir;
  TestControlPlane cp;
  const fs::path state = dir / "data";
  const fs::path logs = dir / "logs";
  for (const fs::path& folder : {state, logs}) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0755), fs::perm_options::replace);
  }
  control_test::write_file(state / "agent.db", "");
  fs::permissions(state / "agent.db", fs::perms(0644), fs::perm_options::replace);

  const mode_t usual = ::umask(022);
  auto run = start_program(dir.path(), {"--supervisor", "--state-dir", state.string(), "--server", cp.base_url(),
                                        "--registration-code", "REG-1"});
  ::umask(usual);
  Reaper reaper{run.pid};
  ASSERT_TRUE(eventually([&] { return cp.count(TestControlPlane::HEARTBEAT) >= 1 && fs::exists(logs / "vexel.log"); }))
      << read_file(logs / "agent.log");
  const auto mode = [](const fs::path& path) { return static_cast<unsigned>(fs::status(path).permissions()) & 0777u; };
  EXPECT_EQ(mode(state), 0700u);
  EXPECT_EQ(mode(logs), 0700u);
  for (const fs::path& file : {state / "agent.db", state / "agent.db-wal", state / "worker-activity.json",
                               state / "worker-status.json", state / "supervisor.pid", logs / "agent.log",
                               logs / "vexel.log"}) {
    EXPECT_EQ(mode(file), 0600u) << file;
  }
}

TEST(Program, AKeyFileOthersCanReadStopsTheAgentWithTheFixAndNothingIsEnrolledAgain) {
  TempDir dir;
  TestControlPlane cp;
  const fs::path state = dir / "data";
  std::vector<std::string> supervisor{"--supervisor", "--state-dir", state.string(), "--server", cp.base_url(),
                                      "--registration-code", "REG-1"};
  {
    auto first = start_program(dir.path(), supervisor);
    Reaper reaper{first.pid};
    ASSERT_TRUE(eventually([&] { return cp.count(TestControlPlane::HEARTBEAT) >= 1; }));
  }
  const fs::path key = dir / "config" / "kesu-agent" / "secret.key";
  fs::permissions(key, fs::perms(0644), fs::perm_options::replace);
  cp.clear_recorded();

  auto stopped = start_program(dir.path(), supervisor);
  EXPECT_EQ(run_program(stopped), 2);
  const std::string log = read_file(dir / "logs" / "agent.log");
  EXPECT_NE(log.find("Cannot use the secret key: the secret key file " + key.string() +
                     " can be read or changed by other users; make it private with: chmod 600 '" + key.string() + "'"),
            std::string::npos)
      << log;
  EXPECT_EQ(cp.requests().size(), 0u) << "the token is still good: nothing is enrolled again";
}

// A supervisor killed outright (as a crash or the task manager would) takes
// its worker with it, so no orphan keeps running unwatched and shuts the
// next supervisor's workers out. Neither process maps the window toolkit nor
// the HTML parser.
TEST(Program, WorkerEndsWithinSecondsWhenItsSupervisorIsKilled) {
  TempDir dir;
  TestControlPlane cp;
  const fs::path state = dir / "state";
  auto run = start_program(dir.path(), {"--supervisor", "--state-dir", state.string(), "--server", cp.base_url(),
                                        "--registration-code", "REG-1", "--poll-seconds", "1"});
  Reaper reaper{run.pid};
  ASSERT_TRUE(eventually([&] { return cp.count(TestControlPlane::HEARTBEAT) >= 1; })) << run.stderr_text();
  const auto workers = children_of(run.pid);
  ASSERT_EQ(workers.size(), 1u);
  for (const ProcessId pid : {run.pid, workers[0]}) {
    const std::string maps = read_file("/proc/" + std::to_string(pid) + "/maps");
    ASSERT_FALSE(maps.empty());
    EXPECT_EQ(maps.find("libwx_"), std::string::npos) << "process " << pid << " maps the window toolkit";
    EXPECT_EQ(maps.find("libgtk-"), std::string::npos) << "process " << pid << " maps the window toolkit";
    // The HTML parser and the ICU beneath it wait until HTML is pasted.
    EXPECT_EQ(maps.find("libxml2"), std::string::npos) << "process " << pid << " maps the HTML parser";
    EXPECT_EQ(maps.find("libicu"), std::string::npos) << "process " << pid << " maps ICU";
  }

  processes().kill(run.pid);
  EXPECT_EQ(processes().wait(run.pid, 10), 128 + 9);
  EXPECT_TRUE(eventually([&] { return !processes().is_running(workers[0]); }, 5))
      << "the worker outlived its supervisor";
}
