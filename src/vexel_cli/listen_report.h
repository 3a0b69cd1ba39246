#pragma once
// What `vexel listen` prints as things happen: one line per event (JSON
// Lines with --json), written whole from any thread: the polling thread
// reports messages, the sender thread replies and forwards, the AI worker
// and the listener their troubles.
#include <mutex>
#include <string>

#include "common/json.h"
#include "vexel/features/messaging/actions.h"
#include "vexel/features/messaging/group_processor.h"
#include "vexel/features/messaging/message_event.h"
#include "vexel/utils/report_throttle.h"

namespace vexel_cli {

// A forward made by a named rule, so the report can name the rule.
class RuleForwardAction : public vexel::ForwardAction {
 public:
  RuleForwardAction(std::string rule, const vexel::ForwardAction& forward)
      : vexel::ForwardAction(forward), rule(std::move(rule)) {}
  const std::string rule;
};

class ListenReport {
 public:
  explicit ListenReport(bool json) : json_(json) {}

  void message(const vexel::MessageEvent& event);
  // A reply or forward the sender thread ran: "reply", "forward",
  // "forward_skipped", or an "error" line when it failed.
  void action_done(const vexel::MessageAction& action, vexel::ActionResult result, const std::string& error);
  // An "error" line. With a `throttle_key`, repeats of the same key are
  // said at most once a minute (with their count).
  void error(const std::string& message, const std::string& throttle_key = "");

 private:
  void write(const jsonx::ordered_json& json_line, const std::string& plain_line);

  bool json_;
  std::mutex mutex_;
  vexel::ReportThrottle throttle_;
};

}  // namespace vexel_cli
