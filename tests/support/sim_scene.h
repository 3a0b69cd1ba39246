#pragma once
// A simulated desktop installed as the platform for one test, on virtual
// time: build it from a scenario, drive it through the platform interfaces
// like the product does, assert on what the simulated WeChat shows and
// received.
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/sim/sim_automation.h"
#include "platform/sim/world.h"
#include "platform/uia.h"
#include "support/failure_pictures.h"

namespace sim {

class TestScene {
 public:
  explicit TestScene(const DesktopScenario& scenario = {});
  // `client`: what the desktop's UI Automation client can do (also
  // `desktop().automation_client`, which may change at any time).
  explicit TestScene(const WeChatScenario& wechat, AutomationClient client = {});

  platform::VirtualClock& clock() { return clock_; }
  World& world() { return world_; }
  Desktop& desktop() { return world_.desktop(); }
  // The scenario's WeChat; fails the test when there is none.
  WeChat& wechat();
  Transcript& transcript() { return world_.transcript(); }
  // Seconds of virtual time since the scene was built.
  double elapsed() { return clock_.monotonic() - started_; }
  // The UI Automation element of a scene node.
  uia::Element element(Node& node);
  // Runs `action` once, the first time input passes `trigger` (the window
  // it reached and its kind, see Desktop::on_input), before that window
  // reacts to it. Observers set earlier keep running.
  void once_input(std::function<bool(WindowHandle window, const std::string& kind)> trigger,
                  std::function<void()> action);
  // Once input reaches a window whose title contains `title_part`.
  void once_input_to(const std::string& title_part, std::function<void()> action);

 private:
  static DesktopScenario with_wechat(const WeChatScenario& wechat, AutomationClient client);

  platform::VirtualClock clock_;
  double started_;
  World world_;
  platform::ScopedPlatform guard_;
  // The last steps as pictures, left behind when the test fails.
  std::unique_ptr<testsupport::ScenePictures> pictures_;
};

// A blank window with a tree, for scenes that need no WeChat.
Window& add_window(Desktop& desktop, const std::string& title, Rect rect, const std::string& image_path = "C:\\Apps\\tool.exe");

}  // namespace sim
