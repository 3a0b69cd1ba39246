#pragma once
// The controller window opened in the test process, as window mode opens
// it, over a state directory of the test's own.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <filesystem>
#include <memory>

#include "agent_control/control_fixture.h"
#include "agent_control/gui/controller_frame.h"
#include "gui_driver.h"
#include "platform/platform.h"
#include "platform/posix/aes_gcm_secrets.h"
#include "support/fake_processes.h"

namespace gui_test {

// Opens the window and waits until it is on screen; `gone` is set when it
// is destroyed.
inline agent_control::ControllerFrame& open_controller_window(const std::filesystem::path& state,
                                                               bool* gone = nullptr) {
  auto* frame = new agent_control::ControllerFrame(state);
  frame->Bind(wxEVT_DESTROY, [gone, frame](wxWindowDestroyEvent& event) {
    if (gone && event.GetEventObject() == frame) *gone = true;
    event.Skip();
  });
  // Waits for the first paint, so that the screen shows this window and
  // not what stood there before.
  auto painted = std::make_shared<bool>(false);
  frame->GetChildren().front()->Bind(wxEVT_PAINT, [painted](wxPaintEvent& event) {
    *painted = true;
    event.Skip();
  });
  frame->Show();
  EXPECT_TRUE(run_events_until([&] { return frame->IsShownOnScreen() && *painted; }));
  run_pending_events();
  return *frame;
}

inline void close_all_windows() {
  for (wxWindow* window : wxTopLevelWindows) window->Destroy();
  run_pending_events();
}

}  // namespace gui_test

// A window over a fake process table.
class ControllerWindow : public ::testing::Test {
 protected:
  ~ControllerWindow() override { gui_test::close_all_windows(); }

  agent_control::ControllerFrame& open_window() { return gui_test::open_controller_window(state, &window_gone); }

  control_test::TempDir dir;
  std::filesystem::path state = dir / "state";
  platform::AesGcmSecrets secrets{dir / "key" / "secret.key"};
  fake::FakeProcesses processes;
  platform::ScopedPlatform guard{platform::Platform{.processes = &processes, .secrets = &secrets}};
  control_test::ScopedEnv computer_name{"COMPUTERNAME", std::nullopt};
  bool window_gone = false;
};
