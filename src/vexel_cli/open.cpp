// vexel open TARGET [--group]: opens the chat in WeChat's main window.
#include "vexel_cli/command.h"

namespace vexel_cli {
namespace {

class Open : public Command {
 public:
  std::string name() const override { return "open"; }
  std::string summary() const override { return "open a contact's or group's chat"; }
  void define(CLI::App& app) override {
    app.add_option("TARGET", target_, "contact or group name")->required();
    add_group_flag(app, group_);
  }

  Outcome run(vexel::WeChatClient& client) override {
    Outcome out;
    out.ok = client.chat_window().open_chat(target_, target_type(group_), true);
    out.members["target"] = target_;
    out.text = "opened " + target_;
    out.reason = "could not open the chat of '" + target_ + "'";
    return out;
  }

 private:
  std::string target_;
  bool group_ = false;
};

const Registration kOpen{[] { return std::make_unique<Open>(); }};

}  // namespace
}  // namespace vexel_cli
