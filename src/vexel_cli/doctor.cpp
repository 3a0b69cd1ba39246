// vexel doctor [--from FILE]: for each feature, the landmarks it needs,
// found or missing in the live WeChat or in a scene file (a snapshot or any
// scenario), which is played on a simulated desktop of its own.
#include <optional>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/sim/world.h"
#include "vexel/core/landmark_check.h"
#include "vexel/core/window_discovery.h"
#include "vexel_cli/command.h"

namespace vexel_cli {
namespace {

std::vector<uia::Element> wechat_window_elements() {
  std::vector<uia::Element> out;
  for (platform::WindowHandle h : vexel::wechat_process_windows()) {
    if (auto element = uia::from_handle(h)) out.push_back(element);
  }
  return out;
}

Outcome report(const std::vector<vexel::LandmarkFinding>& findings) {
  Outcome out;
  out.ok = true;
  jsonx::ordered_json features = jsonx::ordered_json::array();
  std::string missing;
  for (const auto& feature : vexel::findings_by_feature(findings)) {
    out.ok = out.ok && feature.ok;
    out.text += feature.feature + (feature.ok ? ": ok\n" : ": BROKEN\n");
    jsonx::ordered_json landmarks = jsonx::ordered_json::array();
    for (const auto& finding : feature.landmarks) {
      const std::string label(finding.landmark->label);
      jsonx::ordered_json entry;
      entry["landmark"] = label;
      entry["found"] = finding.found;
      entry["path"] = finding.found ? jsonx::ordered_json(finding.path) : jsonx::ordered_json();
      if (finding.found) {
        out.text += "  found      " + label + ": " + finding.path + "\n";
      } else if (finding.missing()) {
        out.text += "  MISSING    " + label + "\n";
      } else {
        entry["shown"] = false;
        entry["shows_when"] = finding.landmark->context;
        out.text += "  not shown  " + label + " (shows when " + std::string(finding.landmark->context) + ")\n";
      }
      landmarks.push_back(std::move(entry));
    }
    features.push_back({{"feature", feature.feature}, {"ok", feature.ok}, {"landmarks", landmarks}});
  }
  for (const auto& finding : findings) {
    if (finding.missing()) missing += (missing.empty() ? "" : ", ") + std::string(finding.landmark->label);
  }
  out.members["features"] = features;
  if (!out.text.empty()) out.text.pop_back();
  out.reason = "landmarks missing: " + missing;
  return out;
}

class Doctor : public Command {
 public:
  std::string name() const override { return "doctor"; }
  std::string summary() const override { return "check the landmarks each feature needs, live or in a scene file"; }
  void define(CLI::App& app) override {
    app.add_option("--from", from_, "a scene file (from `vexel snapshot`) instead of the live WeChat")
        ->type_name("FILE");
  }

  void validate() override {
    if (from_.empty()) return;
    try {
      scene_ = sim::load_scenario(from_);
    } catch (const std::exception& e) {
      throw UsageError("--from: " + std::string(e.what()));
    }
  }

  bool needs_wechat() const override { return from_.empty(); }

  Outcome run(vexel::WeChatClient&) override { return report(vexel::find_landmarks(wechat_window_elements())); }

  Outcome run_offline() override {
    platform::VirtualClock clock;
    sim::World world(clock, *scene_);
    platform::ScopedPlatform installed(world.bundle());
    return report(vexel::find_landmarks(wechat_window_elements()));
  }

 private:
  std::string from_;
  std::optional<sim::DesktopScenario> scene_;
};

const Registration kDoctor{[] { return std::make_unique<Doctor>(); }};

}  // namespace
}  // namespace vexel_cli
