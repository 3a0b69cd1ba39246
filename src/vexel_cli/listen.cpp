// vexel listen GROUP [GROUP ...] [--rules FILE] [AI options]: listens to
// the groups until Ctrl+C or SIGTERM, forwarding by the rules and, with an
// AI service, answering; reports what happens as it happens (JSON Lines
// with --json).
//
// Stopping: the first interrupt stops the pipeline (the action in progress
// finishes, the rest are dropped) within WeChatGroupProcessor::STOP_SECONDS
// and ends with status 0; a second interrupt while it stops ends the
// process at once with status 130.
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "common/text.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/program_environment.h"
#include "vexel/ai/ai_responder.h"
#include "vexel/features/messaging/callback_handler.h"
#include "vexel/features/messaging/group_processor.h"
#include "vexel/features/messaging/interrupts.h"
#include "vexel_cli/cli.h"
#include "vexel_cli/command.h"
#include "vexel_cli/immediate_exit.h"
#include "vexel_cli/listen_report.h"
#include "vexel_cli/listen_rules.h"

namespace vexel_cli {
namespace {

constexpr const char* API_KEY_VARIABLE = "VEXEL_AI_API_KEY";
// AI answers waiting for the service; more are dropped with an error line.
constexpr std::size_t AI_QUEUE_SIZE = 16;
constexpr int INTERRUPTED_STATUS = 130;

// One rule's forward handler whose actions carry the rule's name, so the
// report can name it once the action has run.
class NamedRuleHandler : public vexel::MessageHandler {
 public:
  explicit NamedRuleHandler(vexel::GroupForwardRule rule)
      : name_(rule.rule_name()), inner_(std::vector{std::move(rule)}) {}
  vexel::Actions handle(const vexel::MessageEvent& event) override {
    vexel::Actions named;
    for (const auto& action : inner_.handle(event)) {
      const auto& forward = static_cast<const vexel::ForwardAction&>(*action);
      named.push_back(vexel::make_action<RuleForwardAction>(name_, forward));
    }
    return named;
  }
  bool requires_group_nickname() const override { return inner_.requires_group_nickname(); }

 private:
  std::string name_;
  vexel::ForwardRuleHandler inner_;
};

class Listen : public Command {
 public:
  std::string name() const override { return "listen"; }
  std::string summary() const override { return "listen to groups, forward by rules, answer with an AI service"; }
  void define(CLI::App& app) override {
    app.add_option("GROUP", groups_, "groups to listen to")->required();
    app.add_option("--rules", rules_file_, "JSON list of forward rules")->type_name("FILE");
    app.add_option("--ai-base-url", ai_base_url_, "AI service base URL (turns AI replies on)")->type_name("URL");
    app.add_option("--ai-format", ai_format_, "completions, responses or anthropic")
        ->check(CLI::IsMember({"completions", "responses", "response", "anthropic"}));
    app.add_option("--ai-model", ai_model_, "model name (required with --ai-base-url)");
    app.add_option("--ai-system-prompt", ai_system_prompt_, "system prompt");
    app.add_option("--ai-enable-thinking", ai_enable_thinking_,
                   "send enable_thinking (on or off) in completions requests; not sent unless given")
        ->check(CLI::IsMember({"on", "off"}));
    app.add_flag("--ai-reply-to-all", ai_reply_to_all_, "answer every message, not only mentions");
    app.add_option("--ai-key-file", ai_key_file_, "file holding the API key")->type_name("FILE");
  }

  void validate() override {
    if (rules_file_) rules_ = read_forward_rules(*rules_file_);
    const bool ai_option =
        ai_format_ || ai_model_ || ai_system_prompt_ || ai_enable_thinking_ || ai_reply_to_all_ || ai_key_file_;
    if (!ai_base_url_) {
      if (ai_option) throw UsageError("AI options need --ai-base-url");
      return;
    }
    if (!ai_model_ || text::trim(*ai_model_).empty()) throw UsageError("--ai-base-url needs --ai-model NAME");
    vexel::AIConfig config;
    config.base_url = *ai_base_url_;
    config.model = *ai_model_;
    if (ai_format_) config.api_format = *ai_format_;
    if (ai_system_prompt_) config.system_prompt = *ai_system_prompt_;
    if (ai_enable_thinking_) config.enable_thinking = *ai_enable_thinking_ == "on";
    config.api_key = read_key();
    try {
      ai_client_ = std::make_shared<const vexel::AIClient>(std::move(config));
    } catch (const std::exception& e) {
      throw UsageError(std::string("AI options: ") + e.what());
    }
  }

  Outcome run(vexel::WeChatClient& client) override {
    // Shared by every callback: the pipeline's threads may use it up to
    // the moment the process ends.
    auto report = std::make_shared<ListenReport>(json_);
    std::vector<std::shared_ptr<vexel::MessageHandler>> handlers;
    handlers.push_back(std::make_shared<vexel::CallbackHandler>([report](const vexel::MessageEvent& e) {
      report->message(e);
      return vexel::CallbackResult{};
    }));
    for (const auto& rule : rules_) handlers.push_back(std::make_shared<NamedRuleHandler>(rule));
    if (ai_client_) handlers.push_back(ai_handler(report));

    auto& processes = platform::processes();
    processes.catch_stop_requests();
    vexel::ProcessorOptions options;
    options.on_action_done = [report](const vexel::MessageAction& action, vexel::ActionResult result,
                                      const std::string& error) { report->action_done(action, result, error); };
    options.on_problem = [report](const std::string& message) { report->error(message); };
    auto processor = client.process_groups(groups_, handlers, true, false, options);
    vexel::wait_for_interrupt();
    stop(processor, *report);

    Outcome out;
    out.ok = true;
    out.streamed = true;
    return out;
  }

 private:
  std::shared_ptr<vexel::MessageHandler> ai_handler(const std::shared_ptr<ListenReport>& report) const {
    const bool reply_on_at = !ai_reply_to_all_;
    auto responder = std::make_shared<vexel::AIResponder>(ai_client_, 8, reply_on_at);
    vexel::MessageCallback answer(
        [responder, report](const vexel::MessageEvent& e, const vexel::StopEvent& stop) -> vexel::CallbackResult {
          try {
            return (*responder)(e, stop);
          } catch (const std::exception& error) {
            // A request given up because listening stops is no failure.
            const std::string message = "AI: " + std::string(error.what());
            if (!stop.is_set()) report->error(message, message);
            return {};
          }
        },
        reply_on_at);
    auto handler = std::make_shared<vexel::AsyncCallbackHandler>(answer, true, reply_on_at, AI_QUEUE_SIZE);
    handler->on_queue_full([report](const vexel::MessageEvent& e) {
      report->error("AI 回复跟不上，丢弃消息: " + e.group, "ai-queue");
    });
    return handler;
  }

  // A second interrupt while the pipeline stops ends the process at once.
  static void stop(const std::shared_ptr<vexel::WeChatGroupProcessor>& processor, ListenReport& report) {
    constexpr double limit = vexel::WeChatGroupProcessor::STOP_SECONDS;
    switch (vexel::stop_unless_interrupted_again([processor] { return processor->stop_within(limit); })) {
      case vexel::StopOutcome::stopped:
        return;
      case vexel::StopOutcome::interrupted_again:
        report.error("interrupted again: ending at once");
        end_process_now(INTERRUPTED_STATUS);
      case vexel::StopOutcome::not_stopped:
        report.error("could not stop within " + std::to_string(static_cast<int>(limit)) +
                     " s (a send was still in progress): ending at once");
        end_process_now(kFailed);
    }
  }

  std::string read_key() const {
    std::string key;
    if (ai_key_file_) {
      std::ifstream in(*ai_key_file_, std::ios::binary);
      if (!in) throw UsageError("--ai-key-file: cannot read " + *ai_key_file_);
      key = text::trim(std::string(std::istreambuf_iterator<char>(in), {}));
      if (key.empty()) throw UsageError("--ai-key-file: " + *ai_key_file_ + " holds no key");
      return key;
    }
    key = text::trim(platform::environment_variable(API_KEY_VARIABLE).value_or(""));
    if (key.empty())
      throw UsageError(std::string("AI replies need an API key: set ") + API_KEY_VARIABLE + " or give --ai-key-file");
    return key;
  }

  std::vector<std::string> groups_;
  std::optional<std::string> rules_file_;
  std::optional<std::string> ai_base_url_, ai_format_, ai_model_, ai_system_prompt_, ai_enable_thinking_,
      ai_key_file_;
  bool ai_reply_to_all_ = false;
  std::vector<vexel::GroupForwardRule> rules_;
  std::shared_ptr<const vexel::AIClient> ai_client_;
};

const Registration kListen{[] { return std::make_unique<Listen>(); }};

}  // namespace
}  // namespace vexel_cli
