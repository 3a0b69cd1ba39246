#pragma once
// What one campaign run does, drawn from its seed: which flow (a worker
// command type, or the group listener), with which payload, who it is meant
// to reach, and which attacks strike it.
#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"

namespace campaign {

enum class Flow {
  contact_send,
  group_send,
  session_send,
  inspect,
  open_request,
  start_flow,
  confirm,
  approve,
  listen,
};
inline constexpr int FLOW_COUNT = 9;
const char* flow_name(Flow flow);

struct Attack {
  enum class Kind { focus_stolen, stale_window, rows_swapped, look_alike, row_removed, click_ignored };
  Kind kind = Kind::focus_stolen;
  // A triggered attack strikes `delay` seconds after the `after_inputs`-th
  // input that reaches WeChat; with `after_inputs` 0 it is part of the
  // scene (a window left open, a look-alike) or a scenario event at `at`.
  int after_inputs = 0;
  double delay = 0.0;
  double at = 0.0;
  // The row it moves or removes (name, occurrence, new place), the person
  // whose window is left open, or the chat a person left open before a
  // click that opens nothing (a search result's, or the session row's).
  std::string name;
  int occurrence = 0;
  int to = 0;
  // Which form it takes: a stale window's kind ("apply", "verify"); a
  // look-alike's "window" (another group's window whose title holds this
  // one's name), "picker" (the new friend not listed, look-alikes are),
  // "late_row" (another chat appears as the friend is approved, the
  // friend's own row comes late) or "greeting" (another greeting under
  // the same name arrives on top).
  std::string variant;
};
const char* attack_name(Attack::Kind kind);

struct Plan {
  std::uint64_t seed = 0;
  Flow flow = Flow::inspect;
  // The worker command and its payload (not for `listen`).
  std::string command;
  jsonx::json payload;
  // Who the flow is meant to reach: a contact's, group's or person's name;
  // for a session send or a welcome also the row (name, occurrence) of its
  // chat as the scene starts.
  std::string target;
  int target_occurrence = 0;
  // The group the new friend is to be invited into ("" for none).
  std::string group;
  // The listener's groups.
  std::vector<std::string> listened;
  std::vector<Attack> attacks;
  // The UI Automation client offers no pattern and no SetFocus (as Wine
  // 10's): no row says whether it is selected. About one run in four.
  bool patternless = false;
};

Plan plan_run(std::uint64_t seed);

}  // namespace campaign
