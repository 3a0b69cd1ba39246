// vexel batch-send TEXT --to NAME [--to NAME ...] [--contact]: one text to
// several groups (or contacts), each reported.
#include "vexel_cli/command.h"

namespace vexel_cli {
namespace {

class BatchSend : public Command {
 public:
  std::string name() const override { return "batch-send"; }
  std::string summary() const override { return "send one text to several groups (or contacts)"; }
  void define(CLI::App& app) override {
    app.add_option("TEXT", text_, "the text to send")->required();
    app.add_option("--to", targets_, "a target; repeat for each")->required()->type_name("NAME");
    app.add_flag("--contact", contacts_, "the targets are contacts (default: groups)");
  }

  Outcome run(vexel::WeChatClient& client) override {
    const auto results = client.chat_window().batch_send(targets_, text_, contacts_ ? "contact" : "group");
    Outcome out;
    out.ok = true;
    jsonx::ordered_json members = jsonx::ordered_json::object();
    std::string failed;
    for (const auto& target : targets_) {
      const bool sent = results.at(target);
      members[target] = sent;
      out.text += target + (sent ? ": sent\n" : ": failed\n");
      if (!sent) failed += (failed.empty() ? "" : ", ") + target;
    }
    out.ok = failed.empty();
    out.text.pop_back();
    out.members["results"] = members;
    out.reason = "not sent to " + failed;
    return out;
  }

 private:
  std::string text_;
  std::vector<std::string> targets_;
  bool contacts_ = false;
};

const Registration kBatchSend{[] { return std::make_unique<BatchSend>(); }};

}  // namespace
}  // namespace vexel_cli
