// vexel send TARGET TEXT [--group]: one text through the sending pipeline.
#include "vexel_cli/command.h"

namespace vexel_cli {
namespace {

class Send : public Command {
 public:
  std::string name() const override { return "send"; }
  std::string summary() const override { return "send a text to a contact or group"; }
  void define(CLI::App& app) override {
    app.add_option("TARGET", target_, "contact or group name")->required();
    app.add_option("TEXT", text_, "the text to send")->required();
    add_group_flag(app, group_);
  }

  Outcome run(vexel::WeChatClient& client) override {
    Outcome out;
    out.ok = client.chat_window().send_to(target_, text_, target_type(group_));
    out.members["target"] = target_;
    out.text = "sent to " + target_;
    out.reason = "could not send to '" + target_ + "'";
    return out;
  }

 private:
  std::string target_;
  std::string text_;
  bool group_ = false;
};

const Registration kSend{[] { return std::make_unique<Send>(); }};

}  // namespace
}  // namespace vexel_cli
