#include "support/sim_scene.h"

#include <stdexcept>

namespace sim {

DesktopScenario TestScene::with_wechat(const WeChatScenario& wechat) {
  DesktopScenario scenario;
  scenario.wechat = wechat;
  return scenario;
}

TestScene::TestScene(const DesktopScenario& scenario)
    : started_(clock_.monotonic()), world_(clock_, scenario), guard_(world_.bundle()) {
  if (testsupport::recording_scene_pictures()) {
    pictures_ = std::make_unique<testsupport::ScenePictures>(world_.desktop());
  }
}

TestScene::TestScene(const WeChatScenario& wechat) : TestScene(with_wechat(wechat)) {}

WeChat& TestScene::wechat() {
  if (!world_.wechat()) throw std::logic_error("the scene has no WeChat");
  return *world_.wechat();
}

uia::Element TestScene::element(Node& node) {
  return static_cast<Automation&>(world_.automation()).element_for(node);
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
