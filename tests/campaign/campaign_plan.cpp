#include "campaign_plan.h"

#include <random>

#include "agent/commands/friend_requests.h"
#include "campaign_world.h"

namespace campaign {
namespace {

using jsonx::json;

class Draw {
 public:
  explicit Draw(std::uint64_t seed) : generator_(seed) {}
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(generator_); }
  double between(double low, double high) { return std::uniform_real_distribution<double>(low, high)(generator_); }
  bool chance(double p) { return between(0.0, 1.0) < p; }
  template <typename T>
  const T& one_of(const std::vector<T>& options) {
    return options[static_cast<std::size_t>(below(static_cast<int>(options.size())))];
  }

 private:
  std::mt19937_64 generator_;
};

struct Row {
  std::string name;
  int occurrence;
};

// Rows of the base scene an attack may move or remove.
const std::vector<Row> kRows = {{OPS, 0},   {OPS_DUTY, 0}, {TEAM, 0}, {"Amy", 0}, {"Tom", 0},
                                {"Tom", 1}, {"Kim", 0},    {"Ann", 0}, {"Ann", 1}, {"Alice", 0}};

void with_group_add(Draw& draw, Plan& plan) {
  if (!draw.chance(0.5)) return;
  plan.group = draw.one_of(std::vector<std::string>{TEAM, OPS});
  plan.payload["auto_add_group"] = true;
  plan.payload["group_name"] = plan.group;
}

void payload_for(Draw& draw, Plan& plan) {
  const std::string message = "消息 " + std::to_string(plan.seed);
  switch (plan.flow) {
    case Flow::contact_send:
      plan.command = "send_text";
      plan.target = draw.one_of(std::vector<std::string>{"Alice", "Bob", "Amy Chen", "Ann"});
      plan.payload = {{"target", plan.target}, {"message", message}};
      break;
    case Flow::group_send:
      plan.command = "send_text";
      plan.target = draw.one_of(std::vector<std::string>{OPS, OPS_DUTY, TEAM});
      plan.payload = {{"target", plan.target}, {"message", message}, {"target_type", "group"}};
      break;
    case Flow::session_send: {
      plan.command = "send_text";
      const Row row = draw.one_of(std::vector<Row>{{"Ann", 0}, {"Ann", 1}, {"Tom", 0}, {"Tom", 1}, {"Alice", 0}});
      plan.target = row.name;
      plan.target_occurrence = row.occurrence;
      plan.payload = {{"target", row.name},
                      {"message", message},
                      {"target_type", "session"},
                      {"session_occurrence", row.occurrence}};
      break;
    }
    case Flow::inspect:
      plan.command = "inspect_add_contact";
      plan.payload = json::object();
      break;
    case Flow::open_request:
      plan.command = "open_add_contact_request";
      plan.payload = json::object();
      plan.target = "Amy";
      break;
    case Flow::start_flow:
      plan.command = "start_add_contact_flow";
      plan.target = draw.one_of(std::vector<std::string>{"Amy", "Kim"});
      plan.payload = {{"target", plan.target}};
      break;
    case Flow::confirm: {
      plan.command = "confirm_add_contact_and_welcome";
      const Row row = draw.one_of(std::vector<Row>{{"Amy", 0}, {"Tom", 1}, {"Kim", 0}});
      plan.target = row.name;
      plan.target_occurrence = row.occurrence;
      plan.payload = {{"target", row.name}, {"message", message}};
      // Amy's row is found by search, the others by the reported occurrence.
      if (row.name != "Amy") plan.payload["session_occurrence"] = row.occurrence;
      with_group_add(draw, plan);
      break;
    }
    case Flow::approve: {
      plan.command = "approve_first_friend_and_welcome";
      const bool zoe = draw.chance(0.5);
      plan.target = zoe ? "Zoe" : "Yan";
      plan.payload = {{"request_fingerprint", agent::request_fingerprint(zoe ? ZOE_REQUEST : YAN_REQUEST)},
                      {"message", message}};
      with_group_add(draw, plan);
      break;
    }
    case Flow::listen:
      plan.listened = draw.one_of(std::vector<std::vector<std::string>>{{OPS}, {OPS, OPS_DUTY}, {OPS_DUTY, OPS}});
      break;
  }
}

Attack of_kind(Attack::Kind kind) {
  Attack attack;
  attack.kind = kind;
  return attack;
}

// A strike `delay` seconds after one of the flow's first inputs to WeChat.
Attack triggered(Draw& draw, Attack::Kind kind) {
  Attack attack = of_kind(kind);
  attack.after_inputs = 1 + draw.below(8);
  attack.delay = draw.between(0.0, 1.2);
  return attack;
}

Attack attack_for(Draw& draw, const Plan& plan, Attack::Kind kind) {
  switch (kind) {
    case Attack::Kind::focus_stolen: {
      if (draw.chance(0.5)) return triggered(draw, kind);
      Attack timed = of_kind(kind);
      timed.at = draw.between(0.5, 8.0);
      return timed;
    }
    case Attack::Kind::rows_swapped: {
      Attack attack = triggered(draw, kind);
      // The flow's own pair when it has one, else another.
      attack.name = plan.target == "Tom" || plan.target == "Ann" ? plan.target
                                                                 : draw.one_of(std::vector<std::string>{"Tom", "Ann"});
      attack.occurrence = draw.below(2);
      attack.to = draw.chance(0.5) ? 0 : 9;
      return attack;
    }
    case Attack::Kind::row_removed: {
      Attack attack = triggered(draw, kind);
      Row row = draw.one_of(kRows);
      if (draw.chance(0.6)) {
        if (!plan.target.empty() && plan.flow != Flow::contact_send && plan.flow != Flow::group_send) {
          row = {plan.target, plan.target_occurrence};
        } else if (!plan.group.empty()) {
          row = {plan.group, 0};
        } else if (plan.flow == Flow::listen) {
          row = {plan.listened.front(), 0};
        }
      }
      attack.name = row.name;
      attack.occurrence = row.occurrence;
      return attack;
    }
    case Attack::Kind::stale_window: {
      Attack attack = of_kind(kind);
      if (plan.flow == Flow::approve) {
        attack.variant = "verify";
        attack.name = plan.target == "Zoe" ? "Yan" : "Zoe";
      } else {
        attack.variant = "apply";
        attack.name = plan.target == "Kim" ? "Amy" : "Kim";
      }
      return attack;
    }
    case Attack::Kind::click_ignored: {
      Attack attack = of_kind(kind);
      const Row open = draw.one_of(kRows);
      attack.name = open.name;
      attack.occurrence = open.occurrence;
      return attack;
    }
    case Attack::Kind::look_alike: {
      if (plan.flow == Flow::confirm && (plan.group.empty() || draw.chance(0.5))) {
        Attack attack = triggered(draw, kind);
        attack.variant = "greeting";
        return attack;
      }
      Attack attack = of_kind(kind);
      if (plan.flow == Flow::approve && (plan.group.empty() || draw.chance(0.5))) {
        attack.variant = "late_row";
      } else {
        attack.variant = plan.group.empty() ? "window" : "picker";
      }
      return attack;
    }
  }
  return of_kind(kind);
}

// The attacks that can strike the flow.
std::vector<Attack::Kind> applicable(const Plan& plan) {
  using K = Attack::Kind;
  std::vector<K> kinds = {K::focus_stolen, K::rows_swapped, K::row_removed};
  switch (plan.flow) {
    case Flow::inspect:
    case Flow::open_request:
    case Flow::start_flow:
      kinds.push_back(K::stale_window);
      break;
    case Flow::confirm:
    case Flow::approve:
      kinds.push_back(K::stale_window);
      kinds.push_back(K::look_alike);
      break;
    case Flow::group_send:
      kinds.push_back(K::look_alike);
      kinds.push_back(K::click_ignored);
      break;
    case Flow::listen:
      kinds.push_back(K::look_alike);
      break;
    case Flow::contact_send:
    case Flow::session_send:
      kinds.push_back(K::click_ignored);
      break;
  }
  return kinds;
}

}  // namespace

const char* flow_name(Flow flow) {
  switch (flow) {
    case Flow::contact_send: return "send_text contact";
    case Flow::group_send: return "send_text group";
    case Flow::session_send: return "send_text session";
    case Flow::inspect: return "inspect_add_contact";
    case Flow::open_request: return "open_add_contact_request";
    case Flow::start_flow: return "start_add_contact_flow";
    case Flow::confirm: return "confirm_add_contact_and_welcome";
    case Flow::approve: return "approve_first_friend_and_welcome";
    case Flow::listen: return "group listener";
  }
  return "?";
}

const char* attack_name(Attack::Kind kind) {
  switch (kind) {
    case Attack::Kind::focus_stolen: return "focus stolen";
    case Attack::Kind::stale_window: return "stale window";
    case Attack::Kind::rows_swapped: return "same-name rows swapped";
    case Attack::Kind::look_alike: return "look-alike";
    case Attack::Kind::row_removed: return "row removed";
    case Attack::Kind::click_ignored: return "click that opens nothing";
  }
  return "?";
}

Plan plan_run(std::uint64_t seed) {
  Draw draw(seed);
  Plan plan;
  plan.seed = seed;
  plan.flow = static_cast<Flow>(draw.below(FLOW_COUNT));
  payload_for(draw, plan);
  std::vector<Attack::Kind> kinds = applicable(plan);
  const int count = 1 + draw.below(3);
  for (int i = 0; i < count && !kinds.empty(); ++i) {
    const std::size_t at = static_cast<std::size_t>(draw.below(static_cast<int>(kinds.size())));
    plan.attacks.push_back(attack_for(draw, plan, kinds[at]));
    // Each kind once a run.
    kinds.erase(kinds.begin() + static_cast<std::ptrdiff_t>(at));
  }
  // Drawn last, so a seed plays the same flow and attacks on either client.
  plan.patternless = draw.below(4) == 0;
  return plan;
}

}  // namespace campaign
