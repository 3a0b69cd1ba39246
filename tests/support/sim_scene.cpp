/*
 * Builds a simulated desktop on a virtual clock, installs it as the platform, and lets a test
 * attach one-time actions to the desktop's input. Each such hook wraps the one set before it and
 * calls that first, so hooks run oldest first.
 */
#include "support/sim_scene.h"

#include <memory>
#include <stdexcept>

namespace sim {

DesktopScenario TestScene::with_wechat(const WeChatScenario& wechat, AutomationClient client) {
  DesktopScenario scenario;
  scenario.wechat = wechat;
  scenario.automation = client;
  return scenario;
}

// Members are initialised in declaration order, which the header must keep: clock, start time,
// world, then the guard that takes the world's bundle.
TestScene::TestScene(const DesktopScenario& scenario)
    : started_(clock_.monotonic()), world_(clock_, scenario), guard_(world_.bundle()) {
  if (testsupport::recording_scene_pictures()) {
    pictures_ = std::make_unique<testsupport::ScenePictures>(world_.desktop());
  }
}

TestScene::TestScene(const WeChatScenario& wechat, AutomationClient client)
    : TestScene(with_wechat(wechat, client)) {}

WeChat& TestScene::wechat() {
  if (!world_.wechat()) throw std::logic_error("the scene has no WeChat");
  return *world_.wechat();
}

uia::Element TestScene::element(Node& node) {
  return static_cast<Automation&>(world_.automation()).element_for(node);
}

void TestScene::once_input(std::function<bool(WindowHandle, const std::string&)> trigger,
                           std::function<void()> action) {
  // Shared because copying a std::function copies its target, and each copy must see the same
  // flag.
  auto fired = std::make_shared<bool>(false);
  desktop().on_input = [previous = desktop().on_input, trigger = std::move(trigger), action = std::move(action),
                        fired](WindowHandle window, const std::string& kind) {
    if (previous) previous(window, kind);
    if (*fired || !trigger(window, kind)) return;
    *fired = true;
    // The flag is already set here, so input that the action itself causes does not run it again.
    action();
  };
}

void TestScene::once_input_to(const std::string& title_part, std::function<void()> action) {
  once_input(
      [this, title_part](WindowHandle window, const std::string&) {
        const Window* w = desktop().window(window);
        return w && w->title.find(title_part) != std::string::npos;
      },
      std::move(action));
}

Window& add_window(Desktop& desktop, const std::string& title, Rect rect, const std::string& image_path) {
  auto guard = desktop.lock();
  WindowSpec spec;
  spec.pid = desktop.process_table().start(image_path);
  spec.title = title;
  spec.class_name = "ToolWindow";
  spec.rect = rect;
  return desktop.create_window(spec);
}

}  // namespace sim
