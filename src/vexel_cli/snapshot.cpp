// vexel snapshot --out FILE [--window main|all] [--keep-text]: records
// WeChat's windows as a scene the simulator loads.
#include "common/atomic_file.h"
#include "vexel/core/window_record.h"
#include "vexel_cli/command.h"

namespace vexel_cli {
namespace {

class Snapshot : public Command {
 public:
  std::string name() const override { return "snapshot"; }
  std::string summary() const override { return "record WeChat's windows into a scene file for support"; }
  void define(CLI::App& app) override {
    app.add_option("--out", out_, "the scene file to write")->required()->type_name("FILE");
    app.add_option("--window", window_, "main (default) or all of WeChat's windows")
        ->check(CLI::IsMember({"main", "all"}));
    app.add_flag("--keep-text", keep_text_, "keep chat names and message texts (default: placeholders)");
  }

  Outcome run(vexel::WeChatClient& client) override {
    const vexel::Recording recording =
        vexel::record_wechat(client.window().hwnd(), {window_ == "all", keep_text_});
    fileio::write_file_atomically(out_, jsonx::dump_indented(recording.scene, 1) + "\n");
    Outcome out;
    out.ok = true;
    out.members["out"] = out_;
    out.members["windows"] = recording.windows;
    out.members["elements"] = recording.elements;
    out.text = "recorded " + std::to_string(recording.windows) + " window(s), " +
               std::to_string(recording.elements) + " elements into " + out_;
    return out;
  }

 private:
  std::string out_;
  std::string window_ = "main";
  bool keep_text_ = false;
};

const Registration kSnapshot{[] { return std::make_unique<Snapshot>(); }};

}  // namespace
}  // namespace vexel_cli
