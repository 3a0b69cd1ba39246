#pragma once
// WeChat's windows as `vexel snapshot` recorded them, played back as the
// simulated client's windows: every element with its properties and the
// patterns it offered. The record says nothing of how WeChat reacted, so
// reading works and input changes nothing: a click on a recorded element
// is written to the transcript ("unrecorded_reaction") and has no effect.
#include <functional>
#include <string>
#include <vector>

#include "common/json.h"
#include "platform/sim/node.h"

namespace sim {

struct RecordedElement {
  ControlType type = ControlType::Custom;
  std::string name;
  std::string automation_id;
  std::string class_name;
  Rect rect;
  bool enabled = true;
  bool selection_item = false;
  bool value = false;
  bool toggle = false;
  std::vector<RecordedElement> children;
};

struct RecordedWindow {
  std::string title;
  std::string class_name;
  Rect rect;
  // The main window (the one the agent connects to).
  bool main = false;
  RecordedElement tree;
};

struct RecordedScene {
  std::vector<RecordedWindow> windows;
};

// The scenario member `recorded`; throws std::invalid_argument naming what
// is wrong (below `where`).
RecordedScene recorded_scene_from_json(const jsonx::json& document, const std::string& where);

class Desktop;

// Called for input that reached a recorded element: the element and the
// kind of input ("click", "double_click").
using UnrecordedInput = std::function<void(const Node& node, const std::string& kind)>;

// Creates the recorded windows for the process; returns the main window's
// handle (0 when the record has none).
platform::WindowHandle build_recorded_windows(Desktop& desktop, platform::ProcessId pid, const RecordedScene& scene,
                                              const UnrecordedInput& on_input);

}  // namespace sim
