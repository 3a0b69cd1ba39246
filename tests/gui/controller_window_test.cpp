// The controller window as the toolkit shows it: its controls, their layout,
// the buttons at work, and kesu-agent's window mode closed from the title bar.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "agent_control/constants.h"
#include "agent_control/control_fixture.h"
#include "agent_control/controller_model.h"
#include "agent_control/gui/controller_frame.h"
#include "window_fixture.h"
#include "gui_driver.h"
#include "platform/platform.h"
#include "platform/posix/aes_gcm_secrets.h"
#include "support/fake_processes.h"
#include "x11_windows.h"

namespace fs = std::filesystem;
namespace names = agent_control::control_names;
using agent_control::ControllerFrame;
using control_test::TempDir;
using control_test::write_file;
using gui_test::control;
using gui_test::text_of;

namespace {

wxRect rect_of(wxWindow& window) { return wxRect(window.GetPosition(), window.GetSize()); }

}  // namespace

TEST_F(ControllerWindow, ShowsItsControlsInTheirGridAndSavesAScreenshot) {
  write_file(state / "controller.json", R"({"server": "https://cp.example", "name": "前台电脑", "registration_code": ")" +
                                            secrets.protect("REG-2024") + "\"}");
  write_file(state / "supervisor.pid", std::to_string(processes.run_own_program(4100)));
  ControllerFrame& frame = open_window();

  EXPECT_EQ(frame.GetTitle().utf8_string(), "Kesu Agent 控制器");
  auto* name_label = control<wxStaticText>(frame, names::DEVICE_NAME_LABEL);
  auto* name_entry = control<wxTextCtrl>(frame, names::DEVICE_NAME);
  auto* code_label = control<wxStaticText>(frame, names::REGISTRATION_CODE_LABEL);
  auto* code_entry = control<wxTextCtrl>(frame, names::REGISTRATION_CODE);
  auto* version = control<wxStaticText>(frame, names::VERSION);
  auto* status = control<wxStaticText>(frame, names::STATUS);
  EXPECT_EQ(text_of(*name_label), "设备名称");
  EXPECT_EQ(name_entry->GetValue().utf8_string(), "前台电脑");
  EXPECT_EQ(text_of(*code_label), "注册码（首次注册需要）");
  EXPECT_EQ(code_entry->GetValue().utf8_string(), "REG-2024");
  EXPECT_TRUE(code_entry->HasFlag(wxTE_PASSWORD)) << "the code is masked";
  EXPECT_EQ(gui_test::mask_character(*code_entry), U'*') << "each character shows as *, not the toolkit's dot";
  EXPECT_FALSE(name_entry->HasFlag(wxTE_PASSWORD));
  EXPECT_EQ(text_of(*version), "版本：0.4.30");
  EXPECT_EQ(text_of(*status), "运行中（监督进程 4100）") << "the status is read when the window opens";

  // The buttons, left to right.
  std::vector<wxButton*> buttons;
  for (wxWindow* child : name_entry->GetParent()->GetChildren()) {
    if (auto* button = dynamic_cast<wxButton*>(child)) buttons.push_back(button);
  }
  ASSERT_EQ(buttons.size(), 4u);
  std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->GetPosition().x < b->GetPosition().x; });
  std::vector<std::string> labels;
  for (auto* button : buttons) labels.push_back(text_of(*button));
  EXPECT_EQ(labels, (std::vector<std::string>{"保存设置", "开启", "停止", "退出"}));

  // The grid: a 16-pixel margin, 4 pixels around each field row, 8 above the
  // version, 4 around the status line, 6 above the buttons and between them.
  const wxSize panel = name_entry->GetParent()->GetClientSize();
  const wxRect name_box = rect_of(*name_entry), code_box = rect_of(*code_entry);
  const wxRect version_box = rect_of(*version), status_box = rect_of(*status);
  EXPECT_EQ(rect_of(*name_label).x, 16);
  EXPECT_EQ(rect_of(*code_label).x, 16);
  EXPECT_EQ(name_box.y, 16 + 4);
  EXPECT_EQ(code_box.y, name_box.GetBottom() + 1 + 4 + 4);
  EXPECT_EQ(code_box.x, name_box.x);
  EXPECT_GT(name_box.x, rect_of(*code_label).GetRight()) << "entries stand right of the labels";
  EXPECT_EQ(version_box.x, 16);
  EXPECT_EQ(version_box.y, code_box.GetBottom() + 1 + 4 + 8);
  EXPECT_EQ(status_box.x, 16);
  EXPECT_EQ(status_box.y, version_box.GetBottom() + 1 + 4);
  EXPECT_EQ(status_box.GetRight() + 1, panel.x - 16) << "the status line spans both columns";
  EXPECT_EQ(buttons.front()->GetPosition().x, 16);
  EXPECT_EQ(buttons.front()->GetPosition().y, status_box.GetBottom() + 1 + 4 + 6);
  for (std::size_t i = 1; i < buttons.size(); ++i) {
    EXPECT_EQ(rect_of(*buttons[i]).x, rect_of(*buttons[i - 1]).GetRight() + 1 + 6);
  }
  EXPECT_EQ(name_box.GetRight() + 1, panel.x - 16);
  EXPECT_EQ(rect_of(*buttons.front()).GetBottom() + 1, panel.y - 16);

  // 42 characters of the entry's font fit in each entry.
  for (wxTextCtrl* entry : {name_entry, code_entry}) {
    const int forty_two = entry->GetTextExtent(wxString('0', 42)).x;
    EXPECT_GE(entry->GetClientSize().x, forty_two);
    EXPECT_LT(entry->GetSize().x, forty_two + entry->GetTextExtent(wxString('0', 8)).x);
  }

  // Fixed size.
  EXPECT_FALSE(frame.HasFlag(wxRESIZE_BORDER));
  EXPECT_EQ(frame.GetMinSize(), frame.GetSize());
  EXPECT_EQ(frame.GetMaxSize(), frame.GetSize());
  const wxSize before = frame.GetSize();
  frame.SetSize(before + wxSize(200, 120));
  gui_test::run_pending_events();
  EXPECT_EQ(frame.GetSize(), before);

  // What the operator sees, kept for a look.
  const fs::path png = gui_test::artifact_dir() / "controller_window.png";
  ASSERT_TRUE(gui_test::save_screenshot(frame, png));
  wxImage shot;
  ASSERT_TRUE(shot.LoadFile(wxString::FromUTF8(png.string()), wxBITMAP_TYPE_PNG));
  EXPECT_EQ(shot.GetSize(), frame.GetSize());
  // Text is drawn: the label's area holds dark pixels on a light ground.
  const wxRect label_on_screen(name_label->GetScreenPosition() - frame.GetScreenPosition(), name_label->GetSize());
  int dark = 0;
  for (int y = label_on_screen.GetTop(); y <= label_on_screen.GetBottom(); ++y) {
    for (int x = label_on_screen.GetLeft(); x <= label_on_screen.GetRight(); ++x) {
      if (shot.GetRed(x, y) + shot.GetGreen(x, y) + shot.GetBlue(x, y) < 3 * 100) ++dark;
    }
  }
  EXPECT_GT(dark, 20) << "no text drawn where the device name label is";
  std::cout << "screenshot: " << png.string() << std::endl;
}

TEST_F(ControllerWindow, ButtonsSaveStartAndStopAndCloseTheWindow) {
  processes.on_spawn = [this](platform::ProcessId pid) { write_file(state / "supervisor.pid", std::to_string(pid)); };
  ControllerFrame& frame = open_window();
  auto* name_entry = control<wxTextCtrl>(frame, names::DEVICE_NAME);
  auto* code_entry = control<wxTextCtrl>(frame, names::REGISTRATION_CODE);
  auto* status = control<wxStaticText>(frame, names::STATUS);
  EXPECT_EQ(name_entry->GetValue().utf8_string(), "windows-agent");
  EXPECT_EQ(text_of(*status), "已停止");

  // A blank name: the modal error dialog, owned by the window; nothing saved.
  gui_test::DialogCatcher dialogs;
  name_entry->SetValue("   ");
  gui_test::press(*control<wxButton>(frame, names::SAVE));
  gui_test::press(*control<wxButton>(frame, names::START));
  ASSERT_EQ(dialogs.seen.size(), 2u);
  for (const auto& dialog : dialogs.seen) {
    EXPECT_EQ(dialog.title, "设置错误");
    EXPECT_EQ(dialog.message, "设备名称不能为空");
    EXPECT_EQ(dialog.parent, &frame);
  }
  EXPECT_FALSE(fs::exists(state / "controller.json"));
  EXPECT_TRUE(processes.spawned.empty());

  // What is typed is what is saved and started.
  name_entry->SetValue(wxString::FromUTF8(" 收银台 "));
  code_entry->SetValue("REG-77");
  gui_test::press(*control<wxButton>(frame, names::SAVE));
  EXPECT_EQ(text_of(*status), "设置已保存");
  EXPECT_EQ(agent_control::load_config(state).name, "收银台");
  EXPECT_EQ(agent_control::load_config(state).registration_code, "REG-77");

  const auto pressed = std::chrono::steady_clock::now();
  gui_test::press(*control<wxButton>(frame, names::START));
  ASSERT_EQ(processes.spawned.size(), 1u);
  EXPECT_EQ(processes.spawned.front().command,
            (std::vector<std::string>{processes.own_path, "--supervisor", "--state-dir", state.string(), "--server",
                                      agent_control::DEFAULT_SERVER, "--name", "收银台", "--poll-seconds", "10",
                                      "--watchdog-seconds", "180", "--registration-code", "REG-77",
                                      "--new-friend-monitor"}));
  const platform::ProcessId started = processes.next_pid - 1;
  const std::string running = "运行中（监督进程 " + std::to_string(started) + "）";
  EXPECT_EQ(text_of(*status), "设置已保存") << "the status is read again only later";
  ASSERT_TRUE(gui_test::run_events_until([&] { return text_of(*status) == running; }, 5)) << text_of(*status);
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count(), 0.75);

  gui_test::press(*control<wxButton>(frame, names::STOP));
  EXPECT_EQ(processes.killed_trees, std::vector<platform::ProcessId>{started});
  EXPECT_EQ(text_of(*status), "已停止");

  gui_test::press(*control<wxButton>(frame, names::EXIT));
  EXPECT_TRUE(gui_test::run_events_until([&] { return window_gone; }));
  EXPECT_EQ(processes.killed_trees.size(), 1u) << "closing the window leaves the agent alone";
}

TEST_F(ControllerWindow, LongFailureMessageKeepsTheWindowSize) {
  const wxSize usual = open_window().GetSize();
  gui_test::close_all_windows();

  std::string message;
  for (int i = 0; i < 40; ++i) message += "登录失败，注册码无效或已过期；";
  write_file(state / "worker-status.json", R"({"state": "error", "message": ")" + message + "\"}");
  ControllerFrame& frame = open_window();
  auto* status = control<wxStaticText>(frame, names::STATUS);

  EXPECT_EQ(frame.GetSize(), usual);
  EXPECT_EQ(status->GetLabelText().utf8_string(), "启动失败：" + message);
  ASSERT_NE(status->GetToolTip(), nullptr);
  EXPECT_EQ(status->GetToolTip()->GetTip().utf8_string(), "启动失败：" + message) << "the whole text on hover";
  EXPECT_LE(status->GetPosition().x + status->GetSize().x, frame.GetClientSize().x - 16);
  EXPECT_TRUE(gui_test::save_screenshot(frame, gui_test::artifact_dir() / "controller_window_failed_start.png"));
}

TEST_F(ControllerWindow, TitleBarCloseIsExitAndLeavesTheAgentRunning) {
  write_file(state / "supervisor.pid", std::to_string(processes.run_own_program(4100)));
  ControllerFrame& frame = open_window();
  frame.Close();  // what the title bar's close button sends
  EXPECT_TRUE(gui_test::run_events_until([&] { return window_gone; }));
  EXPECT_TRUE(processes.killed_trees.empty());
  EXPECT_TRUE(processes.is_running(4100));
}

// kesu-agent without a mode flag, as the operator starts it: its window
// appears on the display, and the window manager's close request ends the
// program with status 0.
TEST(ControllerProgram, WindowModeShowsTheWindowAndEndsWithZeroWhenClosed) {
  TempDir home;
  std::vector<std::string> env = {"NO_AT_BRIDGE=1"};
  for (const char* name : {"DISPLAY", "XAUTHORITY", "ASAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  auto run = control_test::start_program(home.path(), {"--state-dir", (home / "state").string()}, env);

  std::optional<unsigned long> window;
  const bool shown = control_test::eventually([&] {
    window = gui_test::find_top_level_window(agent_control::WINDOW_TITLE);
    return window.has_value();
  });
  ASSERT_TRUE(shown) << run.stderr_text();
  ASSERT_TRUE(gui_test::request_close(*window));
  EXPECT_EQ(control_test::run_program(run), 0) << run.stderr_text();
  EXPECT_FALSE(fs::exists(home / "state" / "controller.json")) << "opening and closing saves nothing";
}

TEST(ControllerProgram, WindowModeWithoutADisplaySaysSoAndEndsWithOne) {
  TempDir home;
  auto run = control_test::start_program(home.path(), {"--state-dir", (home / "state").string()},
                                         {"NO_AT_BRIDGE=1", "ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_EQ(control_test::run_program(run), 1) << run.stderr_text();
  EXPECT_NE(run.stderr_text().find("kesu-agent: the controller window cannot be shown"), std::string::npos)
      << run.stderr_text();
}
