#pragma once
// What the UI Automation client on the simulated desktop can do. Windows'
// own client has every call; Wine 10's answers "not implemented" for every
// control pattern (SelectionItem, Value, Toggle and their properties) and
// for SetFocus, and a WeChat build may leave a pattern out on some
// elements. A scene switches these off to show that the flows get by
// without them.
namespace sim {

struct AutomationClient {
  // false: no element supports any pattern, a batched read's IsSelected
  // comes back absent, and a pattern call throws uia::NotImplemented.
  bool patterns = true;
  // false: SetFocus throws uia::NotImplemented.
  bool set_focus = true;
  // false: every element found costs (Wine's node functions), so walks
  // read one level at a time and stop where their visitor stops.
  bool whole_subtrees = true;

  // The client as Wine 10 has it: none of these.
  static AutomationClient like_wine() { return {false, false, false}; }
};

}  // namespace sim
