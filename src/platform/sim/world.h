#pragma once
// A whole simulated desktop built from a scenario: the desktop itself, the
// taskbar's notification area, other programs' windows, the registry and
// screen-reader settings, and WeChat when the scenario has one.
#include <memory>
#include <set>
#include <string>

#include "platform/platform.h"
#include "platform/sim/notification_area.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/transcript.h"
#include "platform/sim/wechat.h"
#include "platform/sim/wechat_scenario.h"

namespace sim {

// Where WeChat looks for the screen reader's running state.
inline constexpr const char* kNarratorKey = "SOFTWARE\\Microsoft\\Narrator\\NoRoam";

class World {
 public:
  // `transcript_path` empty: the transcript is kept in memory only.
  World(platform::Clock& clock, const DesktopScenario& scenario, const std::string& transcript_path = "");
  ~World();

  Desktop& desktop() { return *desktop_; }
  uia::Automation& automation() { return desktop_->automation(); }
  NotificationArea& tray() { return *tray_; }
  Transcript& transcript() { return *transcript_; }
  // Null when the scenario has no WeChat.
  WeChat* wechat() { return wechat_.get(); }
  // Clock, desktop and automation of this world, for ScopedPlatform.
  platform::Platform bundle();

 private:
  platform::Clock& clock_;
  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<Transcript> transcript_;
  std::unique_ptr<NotificationArea> tray_;
  std::unique_ptr<WeChat> wechat_;
  // The top-level windows of the scenario's other programs.
  std::set<WindowHandle> other_programs_;
};

// The world behind the native desktop of a build without Windows: its
// scenario comes from KESU_SIM_SCENARIO (none: no WeChat), its transcript
// goes to KESU_SIM_TRANSCRIPT. Created on first use.
World& native_world();

}  // namespace sim
