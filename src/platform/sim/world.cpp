#include "platform/sim/world.h"

namespace sim {

World::World(platform::Clock& clock, const DesktopScenario& scenario, const std::string& transcript_path)
    : clock_(clock),
      desktop_(std::make_unique<Desktop>(clock)),
      transcript_(transcript_path.empty() ? std::make_unique<Transcript>()
                                          : std::make_unique<Transcript>(transcript_path)) {
  desktop_->screen_reader = scenario.screen_reader;
  desktop_->automation_client = scenario.automation;
  if (scenario.narrator_key) {
    desktop_->registry().create_key(kNarratorKey);
    if (scenario.narrator_running_state) {
      desktop_->registry().set(kNarratorKey, "RunningState", *scenario.narrator_running_state);
    }
  }
  tray_ = std::make_unique<NotificationArea>(*desktop_);
  for (const auto& other : scenario.windows) {
    WindowSpec spec;
    spec.pid = desktop_->process_table().start(other.image_path);
    spec.class_name = other.class_name;
    spec.title = other.title;
    spec.rect = other.rect;
    spec.visible = other.visible;
    other_programs_.insert(desktop_->create_window(spec).handle);
  }
  // Input that reaches another program's window was meant for nobody there.
  desktop_->on_input = [this](WindowHandle window, const std::string& kind) {
    if (!other_programs_.count(window)) return;
    const Window* w = desktop_->window(window);
    jsonx::ordered_json members;
    members["window"] = w ? w->title : "";
    members["kind"] = kind;
    transcript_->record(desktop_->now(), "stray_input", members);
  };
  if (scenario.wechat) {
    wechat_ = std::make_unique<WeChat>(*desktop_, *tray_, *scenario.wechat, *transcript_);
  }
}

World::~World() {
  wechat_.reset();
  tray_.reset();
}

platform::Platform World::bundle() {
  platform::Platform p;
  p.clock = &clock_;
  p.desktop = desktop_.get();
  p.automation = &desktop_->automation();
  return p;
}

}  // namespace sim
