// A full disk never loses a command. The real worker runs with a file-size
// limit of zero and SIGXFSZ ignored, so every write that would grow a file
// fails with EFBIG as on a full disk: agent.db and its write-ahead log and
// index, the agent log, the status files. The limit is a soft one set on
// the running worker (or before it starts). Once space returns (a worker
// started without the limit) every command handed out has ended reported
// exactly once.
#include <gtest/gtest.h>

#include "agent/database.h"
#include "common/json.h"
#include "worker_process_fixture.h"

namespace {

using agent_test::Child;
using agent_test::read_file;
using testsupport::TestControlPlane;
using jsonx::json;
namespace fs = std::filesystem;

class FullDisk : public agent_test::WorkerProcess {
 protected:
  fs::path transcript = dir / "transcript.jsonl";

  // Runs the worker with no room to grow any file.
  static std::vector<std::string> without_space() {
    return {"sh", "-c", "trap '' XFSZ; exec \"$@\"", "sh", "prlimit", "--fsize=0:unlimited", "--"};
  }
  // Runs the worker so that a limit set later makes writes fail instead of
  // ending it.
  static std::vector<std::string> ignoring_file_size_signal() {
    return {"sh", "-c", "trap '' XFSZ; exec \"$@\"", "sh"};
  }

  // The library log, the send audit and the simulated WeChat go into the
  // test's folder too.
  std::vector<std::string> environment() {
    const fs::path scenario = dir / "scenario.json";
    std::ofstream(scenario, std::ios::binary) << jsonx::dump(
        json{{"wechat", {{"contacts", {{{"name", "Alice"}}}}, {"sessions", {{{"name", "Alice"}, {"text", "Alice 早"}}}}}}});
    return {"KESU_SIM_SCENARIO=" + scenario.string(), "KESU_SIM_TRANSCRIPT=" + transcript.string(),
            "WECHAT_LOG_FILE=" + (dir / "vexel.log").string(),
            "WECHAT_SEND_AUDIT_LOG_FILE=" + (dir / "audit.jsonl").string()};
  }

  Child start_worker() { return start(connect(), state, environment()); }

  // A send through the simulated WeChat takes about ten seconds of real
  // time, longer than one wait_until.
  template <typename Done>
  bool wait_for_send(Done done) {
    for (int round = 0; round < 6; ++round) {
      if (wait_until(done)) return true;
    }
    return false;
  }

  std::string command_status(const std::string& id) {
    auto db = agent::Database::open(state / "agent.db");
    agent::Statement query(db, "SELECT status FROM commands WHERE command_id = ?1");
    query.bind(1, id);
    return query.step() ? query.text(0).value_or("") : "";
  }

  void set_limit_of(platform::ProcessId pid, const std::string& limit) {
    const auto setter = platform::processes().spawn(
        platform::SpawnOptions{{"prlimit", "--pid", std::to_string(pid), "--fsize=" + limit}, "", false});
    ASSERT_EQ(platform::processes().wait(setter, 30), 0);
  }
};

TEST_F(FullDisk, ACommandClaimedOnAFullDiskIsReportedFailedAtOnceAndNoneIsLost) {
  enrol();
  runner = ignoring_file_size_signal();
  const Child child = start_worker();
  // The second claim: the first pass, with the monitors' first records,
  // is over, and the scans that write are not due again for a while.
  ASSERT_TRUE(wait_until([&] { return cp.count(TestControlPlane::CLAIM) > 1; })) << read_file(child.err);
  set_limit_of(child.pid, "0:unlimited");

  // The control plane hands a command out once: the one the worker cannot
  // store is reported failed at once, then the worker ends with a failure
  // status (the supervisor restarts it), never by a signal or an abort.
  cp.queue_command("c1", "health_check");
  EXPECT_EQ(finish(child), 3);
  EXPECT_EQ(results(), std::vector<std::string>{"c1:failed:RuntimeError"});
  EXPECT_EQ(cp.results().at(0).result.value("message", "").rfind("claimed command could not be stored: ", 0), 0u)
      << cp.results().at(0).result.dump();

  // A worker started while the disk is still full cannot open agent.db and
  // ends before it claims anything.
  cp.queue_command("c2", "send_text", {{"target", "Alice"}, {"message", "after the disk was freed"}});
  runner = without_space();
  const std::size_t claims = cp.count(TestControlPlane::CLAIM);
  EXPECT_EQ(finish(start_worker()), 3);
  EXPECT_EQ(cp.count(TestControlPlane::CLAIM), claims);
  EXPECT_EQ(cp.queued_commands(), 1u);

  // Space returns: the next worker goes on and reports nothing twice.
  runner.clear();
  const Child next = start_worker();
  ASSERT_TRUE(wait_for_send([&] { return cp.results().size() == 2; })) << read_file(next.err);
  stop(next);
  EXPECT_EQ(results(), (std::vector<std::string>{"c1:failed:RuntimeError", "c2:succeeded:"}));
  const std::string sent = read_file(transcript);
  EXPECT_NE(sent.find("after the disk was freed"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("after the disk was freed"), sent.rfind("after the disk was freed"));
}

TEST_F(FullDisk, ACommandRunningWhenTheDiskFillsIsReportedInterruptedOnceSpaceReturns) {
  enrol();
  cp.queue_command("c1", "send_text", {{"target", "Alice"}, {"message", "sent while the disk fills"}});
  runner = ignoring_file_size_signal();
  const Child child = start_worker();
  // A send through WeChat takes seconds; the disk fills meanwhile.
  ASSERT_TRUE(wait_until([&] { return command_status("c1") == "running"; })) << read_file(child.err);
  set_limit_of(child.pid, "0:unlimited");
  // Its outcome cannot be stored: the worker ends with a failure status.
  EXPECT_EQ(finish(child), 3) << read_file(child.err);
  EXPECT_TRUE(cp.results().empty());

  runner.clear();
  const Child next = start_worker();
  ASSERT_TRUE(wait_for_send([&] { return !cp.results().empty(); })) << read_file(next.err);
  stop(next);
  EXPECT_EQ(results(), std::vector<std::string>{"c1:failed:AgentRestarted"});
}

}  // namespace
