// vexel history TARGET [--group] [--since today|yesterday|week|all]
// [--max N]: the chat's messages in the range, oldest first. A history
// with nothing in the range is "found nothing" (status 1).
#include "vexel_cli/command.h"

namespace vexel_cli {
namespace {

class History : public Command {
 public:
  std::string name() const override { return "history"; }
  std::string summary() const override { return "read a chat's history, oldest first"; }
  void define(CLI::App& app) override {
    app.add_option("TARGET", target_, "contact or group name")->required();
    add_group_flag(app, group_);
    app.add_option("--since", since_, "today (default), yesterday, week or all")
        ->check(CLI::IsMember({"today", "yesterday", "week", "all"}));
    app.add_option("--max", max_, "at most this many messages (default 500)")->check(CLI::PositiveNumber);
  }

  Outcome run(vexel::WeChatClient& client) override {
    const auto messages = client.chat_window().get_chat_history(target_, target_type(group_), since_, max_);
    Outcome out;
    out.ok = !messages.empty();
    out.members["target"] = target_;
    out.members["messages"] = jsonx::ordered_json::array();
    for (const auto& message : messages) {
      out.members["messages"].push_back(message);
      out.text += (message.time.empty() ? "" : message.time + " ") + message.content + "\n";
    }
    if (!out.text.empty()) out.text.pop_back();
    out.reason = "no messages read from '" + target_ + "' (" + since_ + ")";
    return out;
  }

 private:
  std::string target_;
  bool group_ = false;
  std::string since_ = "today";
  int max_ = 500;
};

const Registration kHistory{[] { return std::make_unique<History>(); }};

}  // namespace
}  // namespace vexel_cli
