// The controller window's behaviour behind its buttons: what lands in
// controller.json, which supervisor is killed or started with which command
// line, and what the status line reads when.
#include "agent_control/controller_model.h"

#include <gtest/gtest.h>

#include <utility>

#include "control_fixture.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/posix/aes_gcm_secrets.h"
#include "support/fake_processes.h"

namespace fs = std::filesystem;
using namespace agent_control;
using control_test::read_file;
using control_test::ScopedEnv;
using control_test::TempDir;
using control_test::write_file;
using platform::ProcessId;

namespace {

// Records what the window would show; delayed tasks run on virtual time.
class RecordingView : public ControllerView {
 public:
  explicit RecordingView(platform::VirtualClock& clock) : clock_(clock) {}
  void show_status(const std::string& text) override { statuses.push_back(text); }
  void show_error(const std::string& title, const std::string& message) override {
    dialogs.emplace_back(title, message);
  }
  void schedule(double delay_seconds, std::function<void()> task) override {
    ++scheduled;
    clock_.schedule_after(delay_seconds, std::move(task));
  }

  std::vector<std::string> statuses;
  std::vector<std::pair<std::string, std::string>> dialogs;
  int scheduled = 0;

 private:
  platform::VirtualClock& clock_;
};

// One controller's world: a state directory, a process table and virtual
// time. Table cases each get their own.
struct Desk {
  std::unique_ptr<ControllerModel> open_window() { return std::make_unique<ControllerModel>(state, view); }

  // A supervisor of ours that runs, with a worker under it, named by the pid file.
  ProcessId running_supervisor_with_worker(ProcessId pid = 4100) {
    processes.run_own_program(pid);
    processes.running[pid + 1] = "/opt/kesu/kesu-agent";
    processes.children[pid] = {pid + 1};
    write_file(state / "supervisor.pid", std::to_string(pid));
    return pid;
  }

  // The program started by "开启" writes its pid file `delay` seconds later.
  void supervisors_write_pid_file_after(double delay) {
    processes.on_spawn = [this, delay](ProcessId pid) {
      clock.schedule_after(delay, [this, pid] { write_file(state / "supervisor.pid", std::to_string(pid)); });
    };
  }

  std::vector<std::string> expected_command(const std::string& server, const std::string& name) const {
    return {processes.own_path, "--supervisor", "--state-dir", state.string(), "--server", server, "--name",
            name, "--poll-seconds", "10", "--watchdog-seconds", "180"};
  }

  TempDir dir;
  fs::path state = dir / "state";
  // Real controller.json files, the code protected under a key of the test's own.
  platform::AesGcmSecrets secrets{dir / "key" / "secret.key"};
  platform::VirtualClock clock;
  fake::FakeProcesses processes;
  platform::ScopedPlatform guard{platform::Platform{.clock = &clock, .processes = &processes, .secrets = &secrets}};
  RecordingView view{clock};
  ScopedEnv computer_name{"COMPUTERNAME", std::nullopt};
};

class ControllerModelTest : public ::testing::Test, protected Desk {};

std::vector<std::string> with_flag(std::vector<std::string> command, std::initializer_list<std::string> more) {
  command.insert(command.end(), more);
  return command;
}

}  // namespace

TEST_F(ControllerModelTest, InitialValuesComeFromTheSavedSettingsThenTheEnvironment) {
  struct Case {
    const char* what;
    std::optional<std::string> config;  // controller.json content; {} = no file
    std::optional<std::string> computer_name;
    std::string server, name, code;
  };
  const std::string protected_code = secrets.protect("REG-42");
  const Case cases[] = {
      {"nothing saved", std::nullopt, std::nullopt, DEFAULT_SERVER, "windows-agent", ""},
      {"computer name", std::nullopt, "FRONT-DESK", DEFAULT_SERVER, "FRONT-DESK", ""},
      {"saved values win",
       R"({"server": " https://cp.example/ ", "name": "收银台", "registration_code": ")" + protected_code + "\"}",
       "FRONT-DESK", " https://cp.example/ ", "收银台", "REG-42"},
      {"plain code of an earlier version", R"({"name": "a", "registration_code": "OLD-1"})", std::nullopt,
       DEFAULT_SERVER, "a", "OLD-1"},
      {"empty saved name", R"({"name": "", "server": ""})", "FRONT-DESK", DEFAULT_SERVER, "FRONT-DESK", ""},
      {"broken file", "{\"name\": ", "FRONT-DESK", DEFAULT_SERVER, "FRONT-DESK", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(state);
    if (c.config) write_file(state / "controller.json", *c.config);
    ScopedEnv env{"COMPUTERNAME", c.computer_name};
    const auto model = open_window();
    EXPECT_EQ(model->server(), c.server);
    EXPECT_EQ(model->device_name(), c.name);
    EXPECT_EQ(model->registration_code(), c.code);
    EXPECT_EQ(model->status(), "已停止");
  }
}

TEST_F(ControllerModelTest, SaveWritesTrimmedSettingsAndKeepsTheHiddenServer) {
  struct Case {
    const char* what;
    std::string saved_server, name, code;
    std::string server_after, name_after, code_after;
  };
  const Case cases[] = {
      {"server kept trimmed", "  https://cp.example/api  ", " 店 1\u3000", "  REG-9 ", "https://cp.example/api", "店 1",
       "REG-9"},
      {"blank server replaced", " \t ", "n", "", DEFAULT_SERVER, "n", ""},
      {"blanks-only code saved empty", "https://s", "n", " \u3000\t ", "https://s", "n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    save_config(state, ControllerSettings{c.saved_server, "old", ""});
    const auto model = open_window();
    model->set_device_name(c.name);
    model->set_registration_code(c.code);
    const auto saved = model->save();
    ASSERT_TRUE(saved);
    EXPECT_EQ(model->status(), "设置已保存");
    const StoredSettings stored = load_config(state);
    EXPECT_EQ(stored.server, c.server_after);
    EXPECT_EQ(stored.name, c.name_after);
    EXPECT_EQ(stored.registration_code, c.code_after);
    EXPECT_EQ(saved->server, c.server_after);
    EXPECT_TRUE(view.dialogs.empty());
  }
}

TEST_F(ControllerModelTest, BlankDeviceNameShowsTheDialogAndLeavesEverythingAlone) {
  const ProcessId supervisor = running_supervisor_with_worker();
  save_config(state, ControllerSettings{"https://cp", "kept", "REG"});
  const std::string config_before = read_file(state / "controller.json");

  for (const std::string blank : {"", "   ", "\u3000\t\n"}) {
    const auto model = open_window();
    model->refresh_status();
    const std::string status_before = model->status();
    model->set_device_name(blank);
    view.dialogs.clear();

    EXPECT_FALSE(model->save());
    model->start();

    const std::pair<std::string, std::string> dialog{"设置错误", "设备名称不能为空"};
    EXPECT_EQ(view.dialogs, (std::vector{dialog, dialog}));
    EXPECT_EQ(model->status(), status_before);
    EXPECT_THROW(model->values(), InvalidSettings);
  }
  EXPECT_EQ(read_file(state / "controller.json"), config_before);
  EXPECT_TRUE(processes.killed_trees.empty());
  EXPECT_TRUE(processes.spawned.empty());
  EXPECT_TRUE(processes.is_running(supervisor));
  EXPECT_EQ(view.scheduled, 0);
}

TEST(ControllerModel, StartKillsOnlyOurRunningSupervisorAndStartsANewOne) {
  struct Case {
    const char* what;
    std::function<void(Desk&)> arrange;
    std::vector<ProcessId> killed;
  };
  const Case cases[] = {
      {"no pid file", [](Desk&) {}, {}},
      {"stale pid file", [](Desk& d) { write_file(d.state / "supervisor.pid", "4321"); }, {}},
      {"id reused by another program",
       [](Desk& d) {
         d.processes.running[4321] = "/usr/bin/editor";
         write_file(d.state / "supervisor.pid", "4321");
       },
       {}},
      {"our supervisor runs", [](Desk& d) { d.running_supervisor_with_worker(4100); }, {4100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Desk d;
    c.arrange(d);
    d.supervisors_write_pid_file_after(0.3);
    const auto model = d.open_window();
    model->set_device_name("前台");
    model->set_registration_code("REG-7");

    model->start();

    EXPECT_EQ(d.processes.killed_trees, c.killed);
    if (!c.killed.empty()) {
      EXPECT_FALSE(d.processes.is_running(c.killed.front() + 1)) << "the worker dies with its supervisor";
      EXPECT_EQ(d.view.statuses, (std::vector<std::string>{"设置已保存", "正在用当前设置重启 Agent…"}));
    } else {
      EXPECT_EQ(d.view.statuses, (std::vector<std::string>{"设置已保存"}));
    }
    ASSERT_EQ(d.processes.spawned.size(), 1u);
    const platform::SpawnOptions& started = d.processes.spawned.front();
    EXPECT_EQ(started.command, with_flag(d.expected_command(DEFAULT_SERVER, "前台"),
                                         {"--registration-code", "REG-7", "--new-friend-monitor"}));
    EXPECT_TRUE(started.detached);
    EXPECT_EQ(started.output_file, "") << "standard streams go to the null device";
    const ProcessId started_pid = d.processes.next_pid - 1;

    const std::string before_refresh = d.view.statuses.back();
    d.clock.advance(0.79);
    EXPECT_EQ(model->status(), before_refresh) << "no refresh before 800 ms";
    EXPECT_EQ(d.view.statuses.size(), c.killed.empty() ? 1u : 2u);
    d.clock.advance(0.01);
    EXPECT_EQ(model->status(), "运行中（监督进程 " + std::to_string(started_pid) + "）");
  }
}

TEST_F(ControllerModelTest, RefreshAfterStartShowsStoppedWhileTheNewSupervisorHasNotWrittenItsPid) {
  running_supervisor_with_worker(4100);
  supervisors_write_pid_file_after(1.5);
  const auto model = open_window();

  model->start();
  clock.advance(0.8);
  EXPECT_EQ(model->status(), "已停止") << "the file still names the killed supervisor";

  clock.advance(1.0);
  model->refresh_status();
  EXPECT_EQ(model->status(), running_status(processes.next_pid - 1));
}

TEST_F(ControllerModelTest, BlankCodeAddsNoRegistrationArgument) {
  const auto model = open_window();
  model->set_registration_code(" \t\u3000 ");
  model->start();
  ASSERT_EQ(processes.spawned.size(), 1u);
  EXPECT_EQ(processes.spawned.front().command,
            with_flag(expected_command(DEFAULT_SERVER, "windows-agent"), {"--new-friend-monitor"}));
  EXPECT_EQ(load_config(state).registration_code, "");
  EXPECT_NE(read_file(state / "controller.json").find("\"registration_code\": \"\""), std::string::npos);
}

TEST_F(ControllerModelTest, StopKillsOnlyOurRunningSupervisor) {
  struct Case {
    const char* what;
    std::string pid_file;  // "" = none
    bool ours_runs;
  };
  const Case cases[] = {
      {"no pid file", "", false},
      {"stale pid", "4321", false},
      {"garbage", "four", false},
      {"another program", "4500", false},
      {"our supervisor", "4100", true},
  };
  processes.running[4500] = "/usr/bin/editor";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(state);
    processes.killed_trees.clear();
    if (c.ours_runs) running_supervisor_with_worker(4100);
    if (!c.pid_file.empty()) write_file(state / "supervisor.pid", c.pid_file);
    const auto model = open_window();
    model->refresh_status();

    model->stop();

    EXPECT_EQ(model->status(), "已停止");
    EXPECT_EQ(processes.killed_trees, c.ours_runs ? std::vector<ProcessId>{4100} : std::vector<ProcessId>{});
    EXPECT_FALSE(processes.is_running(4100));
    EXPECT_TRUE(processes.is_running(4500));
    EXPECT_FALSE(fs::exists(state / "controller.json")) << "stopping saves nothing";
  }
}

TEST_F(ControllerModelTest, StatusShowsAFailedWorkerStartBeforeEverythingElse) {
  struct Case {
    const char* what;
    std::optional<std::string> worker_status;
    bool supervisor_runs;
    std::string expected;  // "{pid}" stands for the supervisor's status
  };
  const Case cases[] = {
      {"error with message", R"({"state": "error", "message": "缺少注册码"})", true, "启动失败：缺少注册码"},
      {"error without message", R"({"state": "error"})", true, "启动失败：请检查设置"},
      {"error with a non-text message", R"({"state": "error", "message": 5})", false, "启动失败：请检查设置"},
      {"starting", R"({"state": "starting"})", true, "{pid}"},
      {"no status file", std::nullopt, true, "{pid}"},
      {"garbled status file", "[1,", false, "已停止"},
      {"starting, supervisor gone", R"({"state": "starting"})", false, "已停止"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(state);
    processes.running.clear();
    if (c.worker_status) write_file(state / "worker-status.json", *c.worker_status);
    if (c.supervisor_runs) {
      running_supervisor_with_worker(4100);
    } else {
      write_file(state / "supervisor.pid", "4100");
    }
    const auto model = open_window();
    model->refresh_status();
    EXPECT_EQ(model->status(), c.expected == "{pid}" ? running_status(4100) : c.expected);
  }
}

TEST_F(ControllerModelTest, FailedSettingsWriteShowsTheDialogAndStartsNothing) {
  const ProcessId supervisor = running_supervisor_with_worker();
  save_config(state, ControllerSettings{"https://cp", "kept", ""});
  // A folder where the temporary sibling goes: controller.json cannot be rewritten.
  fs::create_directories(state / "controller.tmp");
  const auto model = open_window();
  model->refresh_status();
  const std::string status_before = model->status();
  model->set_device_name("new name");

  EXPECT_FALSE(model->save());
  model->start();

  // The operator learns of it in the window, once per pressed button.
  ASSERT_EQ(view.dialogs.size(), 2u);
  for (const auto& [title, message] : view.dialogs) {
    EXPECT_EQ(title, "设置错误");
    EXPECT_TRUE(message.starts_with("设置无法保存：")) << message;
    EXPECT_NE(message.find("controller.tmp"), std::string::npos) << "the reason is given: " << message;
  }
  EXPECT_EQ(model->status(), status_before);
  EXPECT_EQ(load_config(state).name, "kept");
  EXPECT_TRUE(processes.spawned.empty());
  EXPECT_TRUE(processes.killed_trees.empty());
  EXPECT_EQ(view.scheduled, 0);

  // The window stays usable.
  model->stop();
  EXPECT_EQ(processes.killed_trees, std::vector<ProcessId>{supervisor});
  EXPECT_EQ(model->status(), "已停止");
}

// While the window is open its status follows the state files every two
// seconds, and a stop or a new start forgets an earlier run's failure.
TEST(ControllerModel, WatchedStatusFollowsTheAgentAndForgetsAnEarlierFailure) {
  const std::string failed = R"({"state": "error", "message": "缺少注册码"})";
  struct Case {
    const char* what;
    std::function<void(Desk&)> arrange;
    // What happens while the window is open (with the model at hand).
    std::function<void(Desk&, ControllerModel&)> act;
    std::string shown_at_once, shown_two_seconds_later;
  };
  const Case cases[] = {
      {"the supervisor ends by itself (its worker rejected the settings)",
       [](Desk& d) { d.running_supervisor_with_worker(4100); },
       [](Desk& d, ControllerModel&) { d.processes.running.clear(); }, running_status(4100), "已停止"},
      {"the worker fails while the window is open", [](Desk& d) { d.running_supervisor_with_worker(4100); },
       [&](Desk& d, ControllerModel&) { write_file(d.state / "worker-status.json", failed); }, running_status(4100),
       "启动失败：缺少注册码"},
      {"stop forgets the failure of the stopped run",
       [&](Desk& d) {
         d.running_supervisor_with_worker(4100);
         write_file(d.state / "worker-status.json", failed);
       },
       [](Desk&, ControllerModel& model) { model.stop(); }, "已停止", "已停止"},
      {"stop forgets the failure of a run that already ended",
       [&](Desk& d) { write_file(d.state / "worker-status.json", failed); },
       [](Desk&, ControllerModel& model) { model.stop(); }, "已停止", "已停止"},
      {"a new start does not show the failure of the run before it",
       [&](Desk& d) {
         d.running_supervisor_with_worker(4100);
         write_file(d.state / "worker-status.json", failed);
         d.supervisors_write_pid_file_after(0.3);
       },
       [](Desk&, ControllerModel& model) { model.start(); }, "正在用当前设置重启 Agent…", running_status(7000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Desk d;
    c.arrange(d);
    const auto model = d.open_window();
    model->watch_status();
    const std::string opened_with = model->status();
    d.clock.advance(1.9);
    EXPECT_EQ(model->status(), opened_with) << "read once when the window opens, again after two seconds";

    c.act(d, *model);
    EXPECT_EQ(model->status(), c.shown_at_once);
    d.clock.advance(2.0);
    EXPECT_EQ(model->status(), c.shown_two_seconds_later);
    d.clock.advance(10.0);
    EXPECT_EQ(model->status(), c.shown_two_seconds_later) << "and it stays so";
  }
}

TEST_F(ControllerModelTest, AClosedWindowReadsNothingMore) {
  auto model = open_window();
  model->watch_status();
  model->start();
  const std::size_t shown = view.statuses.size();
  model.reset();
  clock.advance(10.0);
  EXPECT_EQ(view.statuses.size(), shown) << "nothing scheduled by the closed window runs";
}

TEST_F(ControllerModelTest, SupervisorThatCannotBeStartedLeavesNoRestartClaim) {
  running_supervisor_with_worker(4100);
  processes.refuse_spawn = true;
  const auto model = open_window();

  model->start();

  EXPECT_EQ(processes.killed_trees, std::vector<ProcessId>{4100});
  EXPECT_EQ(model->status(), "已停止");
  EXPECT_EQ(view.scheduled, 0);
}
