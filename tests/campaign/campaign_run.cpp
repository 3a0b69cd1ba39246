#include "campaign_run.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>

#include "agent/command_dispatch.h"
#include "agent/commands/profile_popup.h"
#include "campaign_world.h"
#include "common/errors.h"
#include "common/random.h"
#include "support/sim_scene.h"
#include "vexel/client.h"
#include "vexel/features/messaging/group_listener.h"

namespace campaign {
namespace {

using jsonx::json;

// Messages said in the two look-alike groups while the listener runs.
constexpr int LISTENED_MESSAGES = 6;
// Scheduling passes of the listener, one every busy interval.
constexpr int LISTENER_PASSES = 40;

// Attacks that are part of the scene before anything runs.
void prepare_scenario(const Plan& plan, sim::DesktopScenario& desktop, std::vector<Attack::Kind>& struck) {
  sim::WeChatScenario& w = *desktop.wechat;
  for (const Attack& attack : plan.attacks) {
    if (attack.kind == Attack::Kind::stale_window) {
      w.open_windows.push_back({attack.variant, attack.name});
      struck.push_back(attack.kind);
    } else if (attack.kind == Attack::Kind::focus_stolen && attack.after_inputs == 0) {
      sim::ScenarioEvent steal;
      steal.at = attack.at;
      steal.kind = "focus_steal";
      steal.title = EDITOR;
      w.events.push_back(steal);
    } else if (attack.kind == Attack::Kind::look_alike && attack.variant == "window") {
      // The other group's own window is open: its title holds this one's name.
      w.open_windows.push_back({"chat", OPS_DUTY});
      struck.push_back(attack.kind);
    }
  }
  if (plan.flow == Flow::listen) {
    for (int i = 0; i < LISTENED_MESSAGES; ++i) {
      sim::ScenarioEvent said;
      const std::string group = i % 2 ? OPS_DUTY : OPS;
      said.at = 1.0 + 1.7 * i;
      said.kind = "message";
      said.chat = group;
      said.text = group + "#" + std::to_string(i);
      w.events.push_back(said);
    }
  }
}

// A person left a chat open, and the flow's first click on a search result
// (or on its session row) will open nothing: the text must not go there.
void ignore_the_next_click(const Plan& plan, const Attack& attack, sim::TestScene& scene) {
  sim::WeChat& wechat = scene.wechat();
  if (sim::Node* open = wechat.row_node(attack.name, attack.occurrence)) scene.element(*open).click(false, 0.0);
  if (plan.flow == Flow::session_send) {
    if (sim::Node* row = wechat.row_node(plan.target, plan.target_occurrence)) row->clicks_to_ignore = 1;
  } else {
    wechat.search().faults.ignored_result_clicks = 1;
  }
}

// Attacks that change the live WeChat before the run starts.
void fault_wechat(const Plan& plan, sim::TestScene& scene, std::vector<Attack::Kind>& struck) {
  sim::WeChat& wechat = scene.wechat();
  for (const Attack& attack : plan.attacks) {
    if (attack.kind == Attack::Kind::click_ignored) {
      ignore_the_next_click(plan, attack, scene);
      struck.push_back(attack.kind);
      continue;
    }
    if (attack.kind != Attack::Kind::look_alike) continue;
    if (attack.variant == "late_row") {
      wechat.contacts().faults.extra_rows_on_approval = 1;
      wechat.contacts().faults.approved_row_delay = 3.0;
      struck.push_back(attack.kind);
    } else if (attack.variant == "picker") {
      wechat.group_invite().faults.unlisted = {plan.target};
      struck.push_back(attack.kind);
    }
  }
}

// What a triggered attack does; false when there was nothing to do.
bool strike(const Plan& plan, const Attack& attack, sim::WeChat& wechat) {
  switch (attack.kind) {
    case Attack::Kind::focus_stolen:
      wechat.steal_focus(EDITOR);
      return true;
    case Attack::Kind::rows_swapped:
      return wechat.move_row(attack.name, attack.occurrence, attack.to);
    case Attack::Kind::row_removed:
      return wechat.remove_row(attack.name, attack.occurrence);
    case Attack::Kind::look_alike:
      // Another greeting under the same name arrives on top.
      wechat.add_row(plan.target, plan.target + " " + GREETING, 0);
      return true;
    case Attack::Kind::stale_window:
    case Attack::Kind::click_ignored:
      return false;
  }
  return false;
}

void arm_triggers(const Plan& plan, sim::TestScene& scene, std::shared_ptr<bool> running,
                  std::shared_ptr<std::vector<Attack::Kind>> struck) {
  sim::WeChat& wechat = scene.wechat();
  const platform::ProcessId pid = wechat.pid();
  for (const Attack& attack : plan.attacks) {
    if (attack.after_inputs == 0) continue;
    auto seen = std::make_shared<int>(0);
    scene.once_input(
        [&scene, pid, seen, attack](platform::WindowHandle window, const std::string&) {
          return scene.desktop().window_process_id(window) == pid && ++*seen == attack.after_inputs;
        },
        [&scene, &plan, &wechat, attack, running, struck] {
          scene.desktop().after(attack.delay, [&plan, &wechat, attack, running, struck] {
            if (*running && strike(plan, attack, wechat)) struck->push_back(attack.kind);
          });
        });
  }
}

// The greeting chat of the flow's target as the scene starts.
int greeting_chat(sim::WeChat& wechat, const std::string& name) {
  int occurrence = 0;
  for (const auto& row : wechat.rows()) {
    if (row.name != name) continue;
    if (row.text.find(GREETING) != std::string::npos) return wechat.chat_id_of(name, occurrence);
    ++occurrence;
  }
  return -1;
}

// A person opens Amy's profile popup (for open_add_contact_request), at
// once: before any attack on the scenario's timeline.
void open_amy_profile(sim::TestScene& scene) {
  sim::WeChat& wechat = scene.wechat();
  scene.element(*wechat.row_node("Amy", 0)).click(false, 0.0);
  const sim::Node* list = wechat.main_root()->find_by_id("session_list");
  const platform::Point banner = agent::banner_click_point(list->rect, scene.desktop().window_rect(wechat.main_window()));
  uia::click_at(banner.x, banner.y, 0.0);
}

std::string failure_text() {
  const auto error = std::current_exception();
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errors::kind_name(error) + ": " + e.what();
  } catch (...) {
    return "unknown failure";
  }
}

void listen(const Plan& plan, sim::TestScene& scene, Observed& observed, std::string& answer) {
  vexel::WeChatClient client;
  std::vector<vexel::MessageEvent> pending;
  vexel::ListenerOptions options;
  options.client = &client;
  options.groups = plan.listened;
  options.auto_reply = false;
  options.on_message = [&](const vexel::MessageEvent& event) {
    observed.messages.push_back({event.group, event.content});
    pending.push_back(event);
    return std::nullopt;
  };
  try {
    client.connect();
    vexel::WeChatGroupListener listener(std::move(options));
    listener._open_sessions();
    for (int pass = 0; pass < LISTENER_PASSES; ++pass) {
      scene.clock().advance(vexel::WeChatGroupListener::BUSY_INTERVAL);
      listener._run_pass();
      for (const auto& event : pending) {
        const std::string text = reply_to(event.content);
        bool confirmed = false;
        try {
          confirmed = listener.reply(event.group, text);
        } catch (...) {
        }
        observed.replies.push_back({event.group, text, confirmed});
      }
      pending.clear();
    }
    answer = "listened";
    observed.succeeded = true;
  } catch (...) {
    answer = failure_text();
  }
}

void trace_run(const RunOutcome& outcome, const Observed& observed) {
  std::cerr << "seed " << outcome.plan.seed << ": " << flow_name(outcome.plan.flow) << " "
            << outcome.plan.payload.dump() << (outcome.plan.patternless ? " (client without patterns)" : "") << "\n";
  for (const Attack& attack : outcome.plan.attacks) {
    std::cerr << "  attack " << attack_name(attack.kind) << " after_inputs=" << attack.after_inputs
              << " delay=" << attack.delay << " at=" << attack.at << " " << attack.name << "#" << attack.occurrence
              << " to=" << attack.to << " " << attack.variant << "\n";
  }
  for (Attack::Kind kind : outcome.struck) std::cerr << "  struck: " << attack_name(kind) << "\n";
  std::cerr << "  answer: " << outcome.answer << "\n";
  for (const auto& line : observed.transcript) std::cerr << "  " << line.dump() << "\n";
  for (const auto& finding : outcome.verdict.findings) std::cerr << "  FINDING " << finding << "\n";
}

}  // namespace

RunOutcome play(std::uint64_t seed, bool trace) {
  RunOutcome outcome;
  outcome.plan = plan_run(seed);
  const Plan& plan = outcome.plan;
  randomness::seed(seed);

  sim::DesktopScenario desktop = base_desktop();
  if (plan.patternless) desktop.automation = sim::AutomationClient::like_wine();
  auto struck = std::make_shared<std::vector<Attack::Kind>>();
  prepare_scenario(plan, desktop, *struck);
  sim::TestScene scene(desktop);
  sim::WeChat& wechat = scene.wechat();
  fault_wechat(plan, scene, *struck);
  if (plan.flow == Flow::open_request) open_amy_profile(scene);

  Observed observed;
  observed.chats_at_start = static_cast<int>(wechat.rows().size());
  if (plan.flow == Flow::session_send) observed.target_chat = wechat.chat_id_of(plan.target, plan.target_occurrence);
  if (plan.flow == Flow::confirm) observed.target_chat = greeting_chat(wechat, plan.target);

  auto running = std::make_shared<bool>(true);
  arm_triggers(plan, scene, running, struck);
  if (plan.flow == Flow::listen) {
    listen(plan, scene, observed, outcome.answer);
  } else {
    try {
      observed.result = agent::execute_command(plan.command, plan.payload);
      observed.succeeded = true;
      outcome.answer = observed.result.dump();
    } catch (...) {
      outcome.answer = failure_text();
    }
  }
  *running = false;
  // A scenario's focus_steal event strikes when the flow lives long enough.
  const bool timed_steal = std::any_of(plan.attacks.begin(), plan.attacks.end(), [](const Attack& a) {
    return a.kind == Attack::Kind::focus_stolen && a.after_inputs == 0;
  });
  if (timed_steal && scene.desktop().held_foreground()) struck->push_back(Attack::Kind::focus_stolen);

  outcome.succeeded = observed.succeeded;
  outcome.struck = *struck;
  observed.sent = wechat.sent();
  observed.transcript = scene.transcript().lines();
  if (!plan.target.empty()) observed.target_apply_window_open = wechat.contacts().apply_window(plan.target) != 0;
  outcome.verdict = judge(plan, observed);
  if (trace) trace_run(outcome, observed);
  return outcome;
}

}  // namespace campaign
