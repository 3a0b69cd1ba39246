// vexel listen GROUP [GROUP ...] [--rules FILE] [AI options]: listens to
// the groups until Ctrl+C or SIGTERM, forwarding by the rules and, with an
// AI service, answering; reports what happens as it happens (JSON Lines
// with --json).
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "common/log_text.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/program_environment.h"
#include "vexel/ai/ai_responder.h"
#include "vexel/features/messaging/callback_handler.h"
#include "vexel/features/messaging/group_processor.h"
#include "vexel_cli/command.h"
#include "vexel_cli/listen_rules.h"

namespace vexel_cli {
namespace {

constexpr const char* API_KEY_VARIABLE = "VEXEL_AI_API_KEY";
constexpr double STOP_CHECK_SECONDS = 0.2;

// Writes whole lines from any thread: the polling thread reports messages,
// the sender thread replies and forwards, the AI worker its failures.
class Reporter {
 public:
  explicit Reporter(bool json) : json_(json) {}

  void message(const vexel::MessageEvent& e) {
    jsonx::ordered_json j{{"event", "message"}, {"group", e.group}, {"content", e.content}, {"is_at_me", e.is_at_me}};
    write(j, "[" + e.group + "] " + e.content + (e.is_at_me ? " (@me)" : ""));
  }
  void reply(const std::string& group, const std::string& text) {
    write({{"event", "reply"}, {"group", group}, {"text", text}}, "reply -> " + group + ": " + text);
  }
  void forward(const std::string& rule, const std::string& target, const std::string& text) {
    write({{"event", "forward"}, {"rule", rule}, {"target", target}, {"text", text}},
          "forward (" + rule + ") -> " + target + ": " + text);
  }
  void error(const std::string& message) { write({{"event", "error"}, {"message", message}}, "error: " + message); }

 private:
  void write(const jsonx::ordered_json& j, const std::string& line) {
    std::lock_guard lock(mutex_);
    std::cout << (json_ ? jsonx::dump(j) : text::escape_controls(text::sanitize_utf8(line))) << std::endl;
  }
  bool json_;
  std::mutex mutex_;
};

// One rule's forward handler that remembers which rule made each action,
// so the report can name it once the action has run.
class NamedRuleHandler : public vexel::MessageHandler {
 public:
  NamedRuleHandler(vexel::GroupForwardRule rule, std::function<void(const vexel::MessageAction*, std::string)> note)
      : name_(rule.rule_name()), inner_(std::vector{std::move(rule)}), note_(std::move(note)) {}
  vexel::Actions handle(const vexel::MessageEvent& event) override {
    vexel::Actions actions = inner_.handle(event);
    for (const auto& a : actions) note_(a.get(), name_);
    return actions;
  }
  bool requires_group_nickname() const override { return inner_.requires_group_nickname(); }

 private:
  std::string name_;
  vexel::ForwardRuleHandler inner_;
  std::function<void(const vexel::MessageAction*, std::string)> note_;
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
    app.add_option("--ai-model", ai_model_, "model name");
    app.add_option("--ai-system-prompt", ai_system_prompt_, "system prompt");
    app.add_flag("--ai-reply-to-all", ai_reply_to_all_, "answer every message, not only mentions");
    app.add_option("--ai-key-file", ai_key_file_, "file holding the API key")->type_name("FILE");
  }

  void validate() override {
    if (rules_file_) rules_ = read_forward_rules(*rules_file_);
    const bool ai_option = ai_format_ || ai_model_ || ai_system_prompt_ || ai_reply_to_all_ || ai_key_file_;
    if (!ai_base_url_) {
      if (ai_option) throw UsageError("AI options need --ai-base-url");
      return;
    }
    vexel::AIConfig config;
    config.base_url = *ai_base_url_;
    if (ai_format_) config.api_format = *ai_format_;
    if (ai_model_) config.model = *ai_model_;
    if (ai_system_prompt_) config.system_prompt = *ai_system_prompt_;
    config.api_key = read_key();
    try {
      ai_client_ = std::make_shared<const vexel::AIClient>(std::move(config));
    } catch (const std::exception& e) {
      throw UsageError(std::string("AI options: ") + e.what());
    }
  }

  Outcome run(vexel::WeChatClient& client) override {
    auto reporter = std::make_shared<Reporter>(json_);
    std::vector<std::shared_ptr<vexel::MessageHandler>> handlers;
    handlers.push_back(std::make_shared<vexel::CallbackHandler>([reporter](const vexel::MessageEvent& e) {
      reporter->message(e);
      return vexel::CallbackResult{};
    }));

    std::mutex names_mutex;
    std::map<const vexel::MessageAction*, std::string> rule_of;
    auto note = [&](const vexel::MessageAction* action, std::string rule) {
      std::lock_guard lock(names_mutex);
      rule_of[action] = std::move(rule);
    };
    for (const auto& rule : rules_) handlers.push_back(std::make_shared<NamedRuleHandler>(rule, note));

    std::unique_ptr<vexel::AIResponder> responder;
    if (ai_client_) {
      responder = std::make_unique<vexel::AIResponder>(ai_client_, 8, !ai_reply_to_all_);
      vexel::MessageCallback answer = responder->as_callback();
      auto ask = answer.invoke;
      answer.invoke = [ask, reporter](const vexel::MessageEvent& e) -> vexel::CallbackResult {
        try {
          return ask(e);
        } catch (const std::exception& error) {
          reporter->error("AI: " + std::string(error.what()));
          return {};
        }
      };
      handlers.push_back(std::make_shared<vexel::AsyncCallbackHandler>(answer, true, !ai_reply_to_all_));
    }

    auto& processes = platform::processes();
    processes.catch_stop_requests();
    vexel::ProcessorOptions options;
    options.on_action_done = [&](const vexel::MessageAction& action, bool ok, const std::string& error) {
      std::string rule;
      {
        std::lock_guard lock(names_mutex);
        if (auto it = rule_of.find(&action); it != rule_of.end()) {
          rule = it->second;
          rule_of.erase(it);
        }
      }
      if (const auto* reply = dynamic_cast<const vexel::ReplyAction*>(&action)) {
        if (ok) reporter->reply(reply->group, text::trim(reply->content));
        else reporter->error(error.empty() ? "发送群聊回复失败: " + reply->group : error);
      } else if (const auto* forward = dynamic_cast<const vexel::ForwardAction*>(&action)) {
        if (ok) reporter->forward(rule, forward->target_name, text::trim(forward->content));
        else reporter->error(error.empty() ? "[" + forward->source_group + " -> " + forward->target_name + "] 转发失败" : error);
      }
    };
    auto processor = client.process_groups(groups_, handlers, true, false, options);
    while (!processes.interrupted()) platform::clock().sleep(STOP_CHECK_SECONDS);
    processor->stop();

    Outcome out;
    out.ok = true;
    out.streamed = true;
    return out;
  }

 private:
  std::string read_key() const {
    if (ai_key_file_) {
      std::ifstream in(*ai_key_file_, std::ios::binary);
      if (!in) throw UsageError("--ai-key-file: cannot read " + *ai_key_file_);
      return text::trim(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return text::trim(platform::environment_variable(API_KEY_VARIABLE).value_or(""));
  }

  std::vector<std::string> groups_;
  std::optional<std::string> rules_file_;
  std::optional<std::string> ai_base_url_, ai_format_, ai_model_, ai_system_prompt_, ai_key_file_;
  bool ai_reply_to_all_ = false;
  std::vector<vexel::GroupForwardRule> rules_;
  std::shared_ptr<const vexel::AIClient> ai_client_;
};

const Registration kListen{[] { return std::make_unique<Listen>(); }};

}  // namespace
}  // namespace vexel_cli
