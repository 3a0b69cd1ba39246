// vexel send-file TARGET FILE [FILE ...] [--message TEXT] [--group]: the
// files (then the message) into one chat. A path that is not a file, or a
// blank message, fails the operation before WeChat is reached.
#include <optional>

#include "vexel/features/chat/sendable_files.h"
#include "vexel_cli/command.h"

namespace vexel_cli {
namespace {

class SendFile : public Command {
 public:
  std::string name() const override { return "send-file"; }
  std::string summary() const override { return "send files (and a message) to a contact or group"; }
  void define(CLI::App& app) override {
    app.add_option("TARGET", target_, "contact or group name")->required();
    app.add_option("FILE", files_, "the files to send")->required();
    app.add_option("--message", message_, "a text sent after the files");
    add_group_flag(app, group_);
  }

  void check_before_wechat() override {
    vexel::sendable_file_message(message_);
    vexel::check_sendable_files(files_);
  }

  Outcome run(vexel::WeChatClient& client) override {
    Outcome out;
    out.ok = client.chat_window().send_file_to(target_, files_, target_type(group_), message_);
    out.members["target"] = target_;
    out.members["files"] = files_;
    out.text = "sent " + std::to_string(files_.size()) + " file(s) to " + target_;
    out.reason = "could not send the files to '" + target_ + "'";
    return out;
  }

 private:
  std::string target_;
  std::vector<std::string> files_;
  std::optional<std::string> message_;
  bool group_ = false;
};

const Registration kSendFile{[] { return std::make_unique<SendFile>(); }};

}  // namespace
}  // namespace vexel_cli
