// What the window's status line says while the agent changes under it: a
// real supervisor killed from outside, a failure of an earlier run, a new
// start; and a second start of window mode, which brings the first window
// forward instead of opening another. A screenshot is kept after each.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <iostream>

#include "agent_control/constants.h"
#include "agent_control/control_fixture.h"
#include "agent_control/gui/controller_frame.h"
#include "agent_control/state_files.h"
#include "gui_driver.h"
#include "support/control_plane.h"
#include "window_fixture.h"
#include "x11_windows.h"

namespace fs = std::filesystem;
namespace names = agent_control::control_names;
using control_test::TempDir;
using control_test::write_file;
using gui_test::control;
using gui_test::text_of;
using platform::ProcessId;

namespace {

// The machine's own process table, with kesu-agent standing for "this
// program": the window in the test process starts and recognises the real
// supervisor.
class AgentProcesses : public platform::Processes {
 public:
  ProcessId spawn(const platform::SpawnOptions& options) override { return native_.spawn(options); }
  std::optional<int> wait(ProcessId child, double timeout_seconds) override {
    return native_.wait(child, timeout_seconds);
  }
  void terminate(ProcessId pid) override { native_.terminate(pid); }
  void kill(ProcessId pid) override { native_.kill(pid); }
  void kill_tree(ProcessId pid) override { native_.kill_tree(pid); }
  bool is_running(ProcessId pid) override { return native_.is_running(pid); }
  std::string image_path(ProcessId pid) override { return native_.image_path(pid); }
  bool runs_own_program(ProcessId pid) override { return image_path(pid) == own_executable(); }
  std::string own_executable() override { return fs::canonical(KESU_AGENT_EXE).string(); }
  ProcessId own_pid() override { return native_.own_pid(); }
  void catch_interrupts() override {}
  bool interrupted() override { return false; }
  bool wait_for_interrupt(double) override { return interrupted(); }

 private:
  platform::Processes& native_ = platform::native_processes();
};

void keep_screenshot(wxWindow& window, const std::string& name) {
  const fs::path png = gui_test::artifact_dir() / name;
  EXPECT_TRUE(gui_test::save_screenshot(window, png));
  std::cout << "screenshot: " << png.string() << std::endl;
}

std::string supervisor_running(ProcessId pid) { return "运行中（监督进程 " + std::to_string(pid) + "）"; }

}  // namespace

// "开启" starts the real kesu-agent supervisor; when it is killed outright
// its worker ends with it within seconds, and the open window says so by
// itself.
TEST(ControllerWindowWithAgent, StatusFollowsARealSupervisorThatIsKilled) {
  TempDir dir;
  const fs::path state = dir / "state";
  fs::create_directories(dir / "runtime");
  fs::permissions(dir / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  // The agent's session lock and key stay the test's own.
  control_test::ScopedEnv runtime{"XDG_RUNTIME_DIR", (dir / "runtime").string()};
  control_test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
  testsupport::TestControlPlane cp;
  AgentProcesses processes;
  platform::AesGcmSecrets secrets{dir / "key" / "secret.key"};
  platform::ScopedPlatform guard{platform::Platform{.processes = &processes, .secrets = &secrets}};
  agent_control::save_config(state, agent_control::ControllerSettings{cp.base_url(), "前台", ""});
  struct Reaper {
    const fs::path& state;
    ~Reaper() {
      if (const auto pid = agent_control::supervisor_pid(state)) platform::native_processes().kill_tree(*pid);
      gui_test::close_all_windows();
    }
  } reaper{state};

  auto& frame = gui_test::open_controller_window(state);
  auto* status = control<wxStaticText>(frame, names::STATUS);
  control<wxTextCtrl>(frame, names::REGISTRATION_CODE)->SetValue("REG-1");
  gui_test::press(*control<wxButton>(frame, names::START));

  std::optional<ProcessId> supervisor;
  ASSERT_TRUE(gui_test::run_events_until(
      [&] {
        supervisor = agent_control::supervisor_pid(state);
        return supervisor && text_of(*status) == supervisor_running(*supervisor) &&
               cp.count(testsupport::TestControlPlane::HEARTBEAT) >= 1;
      },
      30))
      << text_of(*status);
  const auto workers = control_test::children_of(*supervisor);
  ASSERT_EQ(workers.size(), 1u);
  keep_screenshot(frame, "controller_window_running.png");

  processes.kill(*supervisor);
  EXPECT_TRUE(gui_test::run_events_until([&] { return !processes.is_running(workers[0]); }, 5))
      << "the worker outlived its supervisor";
  EXPECT_TRUE(gui_test::run_events_until([&] { return text_of(*status) == "已停止"; }, 3)) << text_of(*status);
  keep_screenshot(frame, "controller_window_supervisor_killed.png");
}

// The failure of an earlier run is shown until the operator stops or starts
// again; after that neither a reopened window nor the new run shows it.
TEST_F(ControllerWindow, StopAndANewStartForgetAnEarlierFailure) {
  write_file(state / "worker-status.json", R"({"state": "error", "message": "缺少注册码"})");
  processes.on_spawn = [this](ProcessId pid) { write_file(state / "supervisor.pid", std::to_string(pid)); };
  {
    auto& frame = open_window();
    EXPECT_EQ(text_of(*control<wxStaticText>(frame, names::STATUS)), "启动失败：缺少注册码");
    gui_test::press(*control<wxButton>(frame, names::STOP));
    EXPECT_EQ(text_of(*control<wxStaticText>(frame, names::STATUS)), "已停止");
    gui_test::close_all_windows();
  }

  auto& frame = open_window();
  auto* status = control<wxStaticText>(frame, names::STATUS);
  EXPECT_EQ(text_of(*status), "已停止") << "the reopened window shows no old failure";
  keep_screenshot(frame, "controller_window_after_stop.png");

  // The last run failed again; a new start is a new run.
  write_file(state / "worker-status.json", R"({"state": "error", "message": "缺少注册码"})");
  gui_test::press(*control<wxButton>(frame, names::START));
  const std::string running = supervisor_running(processes.next_pid - 1);
  ASSERT_TRUE(gui_test::run_events_until([&] { return text_of(*status) == running; }, 5)) << text_of(*status);
  keep_screenshot(frame, "controller_window_new_start.png");
}

// kesu-agent started a second time in the same session, with another window
// over the first: the second ends with status 0 without a window of its
// own, and the first comes to the front.
TEST(ControllerProgram, SecondStartRaisesTheFirstWindowAndEndsWithZero) {
  TempDir home;
  const std::vector<std::string> args = {"--state-dir", (home / "state").string()};
  std::vector<std::string> env = {"NO_AT_BRIDGE=1"};
  for (const char* name : {"DISPLAY", "XAUTHORITY", "ASAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  auto first = control_test::start_program(home.path(), args, env);
  std::optional<unsigned long> window;
  ASSERT_TRUE(control_test::eventually([&] {
    window = gui_test::find_top_level_window(agent_control::WINDOW_TITLE);
    return window && !gui_test::shown_windows_titled(agent_control::WINDOW_TITLE).empty();
  })) << first.stderr_text();
  const auto area = gui_test::screen_rect(*window);
  ASSERT_TRUE(area);

  // Another program's window over it.
  auto* cover = new wxFrame(nullptr, wxID_ANY, "cover", wxPoint(area->x, area->y),
                            wxSize(area->width + 40, area->height + 40));
  cover->SetBackgroundColour(*wxBLUE);
  cover->Show();
  ASSERT_TRUE(gui_test::run_events_until([&] { return gui_test::shown_top_level_windows().back() != *window; }));

  auto second = control_test::start_program(home.path(), args, env);
  EXPECT_EQ(control_test::run_program(second), 0) << second.stderr_text();
  EXPECT_TRUE(gui_test::run_events_until([&] { return gui_test::shown_top_level_windows().back() == *window; }, 5))
      << "the first window did not come to the front";
  EXPECT_EQ(gui_test::shown_windows_titled(agent_control::WINDOW_TITLE).size(), 1u);
  gui_test::run_events_until([] { return false; }, 0.3);  // let it paint
  const fs::path png = gui_test::artifact_dir() / "controller_window_raised.png";
  EXPECT_TRUE(gui_test::save_screen_area(wxRect(area->x, area->y, area->width + 40, area->height + 40), png));
  std::cout << "screenshot: " << png.string() << std::endl;

  cover->Destroy();
  ASSERT_TRUE(gui_test::request_close(*window));
  EXPECT_EQ(control_test::run_program(first), 0) << first.stderr_text();
}
