/*
 * Hooks into the desktop's input callback so that each input triggers a landmark search over the
 * windows, before the callback returns. The results pile up in two sets that the hook and the
 * watch share, and look() runs the same search by hand.
 */
#include "support/landmark_watch.h"

#include "vexel/core/landmark_check.h"
#include "vexel/core/window_discovery.h"

namespace testsupport {
namespace {

void look_into(std::set<std::string>& found, std::set<std::string>& missing) {
  std::vector<uia::Element> windows;
  for (auto h : vexel::wechat_process_windows()) windows.push_back(uia::from_handle(h));
  for (const auto& finding : vexel::find_landmarks(windows)) {
    const auto& landmark = *finding.landmark;
    if (finding.found) found.insert(std::string(landmark.id));
    if (finding.missing() && !landmark.context.empty()) {
      missing.insert(std::string(landmark.id) + ": " + std::string(landmark.context));
    }
  }
}

}  // namespace

LandmarkWatch::LandmarkWatch(sim::TestScene& scene) : seen_(std::make_shared<Seen>()) {
  auto& desktop = scene.desktop();
  // The hook keeps its own reference to the sets, so it stays valid when the watch is destroyed
  // before the scene.
  desktop.on_input = [previous = desktop.on_input, seen = seen_](sim::WindowHandle window, const std::string& kind) {
    if (previous) previous(window, kind);
    look_into(seen->found, seen->missing);
  };
}

void LandmarkWatch::look() { look_into(seen_->found, seen_->missing); }

const std::set<std::string>& LandmarkWatch::found() const { return seen_->found; }

const std::set<std::string>& LandmarkWatch::missing() const { return seen_->missing; }

}  // namespace testsupport
