// vexel announce GROUP (--text TEXT | --markdown FILE): replaces the group's
// announcement.
#include <optional>

#include "common/text.h"
#include "vexel/utils/markdown.h"
#include "vexel_cli/command.h"

namespace vexel_cli {
namespace {

class Announce : public Command {
 public:
  std::string name() const override { return "announce"; }
  std::string summary() const override { return "replace a group's announcement with a text or a Markdown file"; }
  void define(CLI::App& app) override {
    app.add_option("GROUP", group_, "group name")->required();
    auto* text = app.add_option("--text", text_, "the announcement as plain text");
    auto* markdown = app.add_option("--markdown", markdown_, "a Markdown file, pasted formatted")->type_name("FILE");
    text->excludes(markdown);
    markdown->excludes(text);
  }

  void validate() override {
    if (!text_ && !markdown_) throw UsageError("announce needs --text or --markdown");
    // An empty text would publish whatever the clipboard holds.
    if (text_ && text::trim(*text_).empty()) throw UsageError("--text must not be empty");
    if (markdown_) {
      try {
        vexel::markdown_to_html(vexel::read_markdown_file(*markdown_));
      } catch (const std::exception& e) {
        throw UsageError("--markdown: " + std::string(e.what()));
      }
    }
  }

  Outcome run(vexel::WeChatClient& client) override {
    auto& groups = client.group_manager();
    Outcome out;
    out.ok = markdown_ ? groups.set_announcement_from_markdown(group_, *markdown_)
                       : groups.modify_announcement(group_, *text_);
    out.members["group"] = group_;
    out.text = "announcement of " + group_ + " replaced";
    out.reason = "could not replace the announcement of '" + group_ + "'";
    return out;
  }

 private:
  std::string group_;
  std::optional<std::string> text_;
  std::optional<std::string> markdown_;
};

const Registration kAnnounce{[] { return std::make_unique<Announce>(); }};

}  // namespace
}  // namespace vexel_cli
