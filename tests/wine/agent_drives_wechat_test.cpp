// The Windows build of the agent and of vexel driving a WeChat it sees only
// through Windows: wechat-sim.exe under Wine 10 serves the simulated WeChat
// as real windows read through UI Automation, real input and the real
// clipboard. What the programs did is judged by what that WeChat received
// (its transcript) and what the loopback control plane was told.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/json.h"
#include "support/control_plane.h"
#include "wechat_sim_process.h"
#include "wine_programs.h"

namespace {

using jsonx::json;
using testsupport::TestControlPlane;
using namespace wine_test;

const fs::path kAgentExe = KESU_WINDOWS_AGENT_EXE;
const fs::path kVexelExe = KESU_WINDOWS_VEXEL_EXE;
const fs::path kWeChatSimExe = KESU_WINDOWS_WECHAT_SIM_EXE;
const fs::path kClientExe = KESU_WINDOWS_WECHAT_SIM_CLIENT_EXE;
// The Linux build's vexel, which plays a recorded scene on its own desktop.
const fs::path kLinuxVexel = KESU_LINUX_VEXEL;

json row(const std::string& name, const std::string& text) { return {{"name", name}, {"text", text}}; }

// An office: two contacts and a group; later a greeting from someone who is
// not a friend yet.
json office(const std::string& alice_row = "Alice 在吗", bool greeting = false) {
  json sessions = {row("测试群", "测试群 Bob: 早上好 09:12"), row("Alice", alice_row)};
  if (greeting) sessions.push_back(row("Zed", "Zed 以上是打招呼的消息"));
  return {{"wechat",
           {{"contacts", {{{"name", "Alice"}}, {{"name", "Bob"}}}},
            {"groups", {{{"name", "测试群"}, {"members", {"Alice", "Bob"}}, {"my_nickname", "Kesu"}}}},
            {"sessions", sessions}}}};
}

class AgentDrivesWeChat : public ::testing::Test {
 protected:
  TempFolder folder{"kesu-agent-wechat"};
  const fs::path& dir = folder.path();
  TestControlPlane cp;
  int runs = 0;

  void SetUp() override {
    if (!std::getenv("WINEPREFIX")) GTEST_SKIP() << "run through scripts/with-wine";
    for (const auto& exe : {kAgentExe, kVexelExe, kWeChatSimExe, kClientExe}) {
      if (!fs::exists(exe)) FAIL() << exe << " is missing: run scripts/build-windows";
    }
  }

  // WeChat on the desktop playing `scene`, its main window shown; its files
  // in a folder of the scene's own.
  std::unique_ptr<WeChatSimProcess> start_wechat(const json& scene, const std::string& name = "wechat") {
    fs::create_directories(dir / name);
    auto wechat = std::make_unique<WeChatSimProcess>(kWeChatSimExe, dir / name, scene);
    EXPECT_TRUE(wechat->ready(kClientExe)) << read_file(wechat->output());
    return wechat;
  }

  // One pass of the worker; its output.
  std::string worker_once() {
    const fs::path out = dir / ("worker" + std::to_string(runs++) + ".out");
    const auto status = run_wine(kAgentExe.string(),
                                 {"--worker", "--once", "--state-dir", windows_path(dir / "state"), "--server",
                                  cp.base_url() + "/", "--registration-code", "CODE", "--name", "wine-pc"},
                                 out, 300);
    EXPECT_EQ(status, 0) << read_file(out);
    return read_file(out);
  }

  // `vexel --json args...`: its status and its one JSON object.
  std::pair<std::optional<int>, json> vexel(std::vector<std::string> args) {
    const fs::path out = dir / ("vexel" + std::to_string(runs++) + ".out");
    args.insert(args.begin(), "--json");
    const auto status = run_wine(kVexelExe.string(), args, out, 300);
    const std::string text = read_file(out);
    // Standard error (Wine's own lines among them) shares the file; the
    // object is the line that parses.
    for (const auto& line : json_lines(text)) {
      if (line.contains("ok")) return {status, line};
    }
    ADD_FAILURE() << "no JSON object from vexel " << args[1] << ":\n" << text;
    return {status, json()};
  }
};

TEST_F(AgentDrivesWeChat, TheWorkerSendsToAContactAndAGroupReportsAGreetingAndAMessage) {
  cp.set_auto_reply(true, {"Alice"});
  {
    auto wechat = start_wechat(office(), "morning");
    // A pass with nothing to do runs the scans: what WeChat shows now is the
    // baseline.
    std::string out = worker_once();
    EXPECT_NE(out.find("Auto-reply baseline initialized: 1 configured session(s)"), std::string::npos) << out;
    EXPECT_NE(out.find("New-friend marker baseline initialized: 0 session(s)"), std::string::npos) << out;

    cp.queue_command("to-alice", "send_text", {{"target", "Alice"}, {"message", "下午三点在三楼会议室开会"}});
    out = worker_once();
    // The scan after it sees the row change to the agent's own text.
    EXPECT_NE(out.find("Auto-reply candidate 'Alice': Agent-sent preview echo ignored"), std::string::npos) << out;
    cp.queue_command("to-group", "send_text",
                     {{"target", "测试群"}, {"message", "周报已发到邮箱\n请查收"}, {"target_type", "group"}});
    out = worker_once();

    const auto results = cp.results();
    ASSERT_EQ(results.size(), 2u) << out;
    for (const auto& result : results) EXPECT_EQ(result.status, "succeeded") << result.command_id << " " << out;
    const auto sent = wechat->transcript("sent");
    ASSERT_EQ(sent.size(), 2u) << read_file(dir / "morning" / "transcript.jsonl");
    EXPECT_EQ(sent[0]["chat"], "Alice");
    EXPECT_EQ(sent[0]["text"], "下午三点在三楼会议室开会");
    EXPECT_EQ(sent[1]["chat"], "测试群");
    EXPECT_EQ(sent[1]["text"], "周报已发到邮箱\n请查收");
    EXPECT_TRUE(wechat->transcript("stray_input").empty());
  }
  // Later WeChat shows a greeting and a new message from Alice: both are
  // reported, and nothing is sent.
  auto wechat = start_wechat(office("Alice 晚上一起吃饭吗", true), "evening");
  const std::string out = worker_once();
  const auto greetings = cp.requests_to(TestControlPlane::NEW_FRIENDS);
  ASSERT_EQ(greetings.size(), 1u) << out;
  EXPECT_EQ((*greetings[0].json)["session_automation_id"], "session_item_Zed");
  EXPECT_EQ((*greetings[0].json)["session_occurrence"], 0);
  const auto messages = cp.requests_to(TestControlPlane::INCOMING_MESSAGES);
  ASSERT_EQ(messages.size(), 1u) << out;
  EXPECT_EQ((*messages[0].json)["target"], "Alice");
  EXPECT_EQ((*messages[0].json)["preview"], "晚上一起吃饭吗");
  EXPECT_TRUE(wechat->transcript("sent").empty());
}

TEST_F(AgentDrivesWeChat, VexelSearchesSendsAndListsMembers) {
  auto wechat = start_wechat(office());

  auto [status, found] = vexel({"search", "Alice"});
  EXPECT_EQ(status, 0) << found;
  ASSERT_TRUE(found["ok"].is_boolean() && found["ok"]) << found;
  EXPECT_EQ(found["keyword"], "Alice");
  EXPECT_EQ(found["groups"][0]["heading"], "联系人");
  EXPECT_EQ(found["groups"][0]["results"][0], (json{{"name", "Alice"}, {"item_type", "contact"}, {"auto_id", "search_item_Alice"}}));

  auto [sent_status, sent] = vexel({"send", "Bob", "资料收到了"});
  EXPECT_EQ(sent_status, 0) << sent;
  EXPECT_EQ(sent, (json{{"ok", true}, {"target", "Bob"}}));
  const auto lines = wechat->transcript("sent");
  ASSERT_EQ(lines.size(), 1u) << read_file(dir / "wechat" / "transcript.jsonl");
  EXPECT_EQ(lines[0]["chat"], "Bob");
  EXPECT_EQ(lines[0]["text"], "资料收到了");

  auto [members_status, members] = vexel({"members", "测试群"});
  EXPECT_EQ(members_status, 0) << members;
  EXPECT_EQ(members["group"], "测试群");
  EXPECT_EQ(members["members"], json::array({"Alice", "Bob"})) << members;

  // Nothing reached WeChat that was not asked for.
  EXPECT_EQ(wechat->transcript("sent").size(), 1u);
  EXPECT_TRUE(wechat->transcript("stray_input").empty());
}

// What support asks for after a WeChat update: the Windows build records the
// tree it sees through Windows' UI Automation, and the Linux build plays that
// record and finds every landmark in it.
TEST_F(AgentDrivesWeChat, ASnapshotOfWhatWindowsShowsPlaysOnLinuxWithEveryLandmark) {
  auto wechat = start_wechat(office());
  // A chat open, so that its landmarks are on screen too.
  auto [opened, chat] = vexel({"open", "Alice"});
  ASSERT_EQ(opened, 0) << chat;
  const fs::path tree = dir / "wechat-tree.json";
  auto [status, recorded] = vexel({"snapshot", "--out", windows_path(tree), "--window", "all"});
  EXPECT_EQ(status, 0) << recorded;
  EXPECT_EQ(recorded["ok"], true) << recorded;
  EXPECT_EQ(recorded["windows"], 1) << recorded;
  EXPECT_GT(recorded["elements"].get<int>(), 10) << recorded;
  // Names and texts are private: none of the scene's reaches the file.
  const std::string file = read_file(tree);
  for (const char* secret : {"Alice 在吗", "早上好", "测试群"}) EXPECT_EQ(file.find(secret), std::string::npos) << secret;

  const fs::path out = dir / "doctor.out";
  const auto pid = platform::processes().spawn(
      platform::SpawnOptions{{kLinuxVexel.string(), "--json", "doctor", "--from", tree.string()}, out.string(), false});
  EXPECT_EQ(platform::processes().wait(pid, 120), 0) << read_file(out);
  const auto lines = json_lines(read_file(out));
  ASSERT_FALSE(lines.empty()) << read_file(out);
  for (const auto& feature : lines.back()["features"]) EXPECT_EQ(feature["ok"], true) << feature;
}

// A window that goes while it is read ends only its own part of the read:
// WeChat's main window vanishes after a number of reads of its elements
// (some taken by the connection, so a few points are tried), and each
// snapshot either records what it read, the chat window whole, or says
// clearly that WeChat has gone.
TEST_F(AgentDrivesWeChat, AWindowThatVanishesWhileItIsRecordedEndsOnlyItsOwnRecord) {
  json scene = office();
  scene["wechat"]["open_windows"] = {{{"kind", "chat"}, {"for", "Alice"}}};
  auto snapshot = [&](const std::string& name, int vanish_after) {
    json played = scene;
    if (vanish_after > 0) played["wechat"]["vanish_after_reads"] = vanish_after;
    auto wechat = start_wechat(played, name);
    const fs::path tree = dir / name / "tree.json";
    auto [status, recorded] = vexel({"snapshot", "--out", windows_path(tree), "--window", "all", "--keep-text"});
    if (status != 0) {
      EXPECT_EQ(status, 3) << name << " " << recorded;
      return 0;
    }
    const std::string file = read_file(tree);
    EXPECT_NE(file.find("chat_message_list"), std::string::npos) << name << " " << recorded;
    EXPECT_NE(file.find("chat_input_field"), std::string::npos) << name << " " << recorded;
    return recorded["elements"].get<int>();
  };
  const int whole = snapshot("whole", 0);
  ASSERT_GT(whole, 0);
  int partial = 0;
  for (int vanish_after : {60, 100, 140}) {
    const int elements = snapshot("vanish" + std::to_string(vanish_after), vanish_after);
    if (elements > 0 && elements < whole) ++partial;
  }
  EXPECT_GT(partial, 0) << "the main window never vanished in the middle of its record";
}

}  // namespace
