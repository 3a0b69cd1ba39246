// vexel nickname GROUP [NEW]: reads the account's nickname in the group, or
// sets it.
#include <optional>

#include "vexel_cli/command.h"

namespace vexel_cli {
namespace {

class Nickname : public Command {
 public:
  std::string name() const override { return "nickname"; }
  std::string summary() const override { return "read or set your nickname in a group"; }
  void define(CLI::App& app) override {
    app.add_option("GROUP", group_, "group name")->required();
    app.add_option("NEW", new_nickname_, "the nickname to set");
  }

  Outcome run(vexel::WeChatClient& client) override {
    auto& groups = client.group_manager();
    Outcome out;
    out.members["group"] = group_;
    std::optional<std::string> nickname;
    if (new_nickname_) {
      out.ok = groups.set_group_nickname(group_, *new_nickname_);
      if (out.ok) nickname = new_nickname_;
      out.reason = "could not set the nickname in '" + group_ + "'";
    } else {
      nickname = groups.get_group_nickname(group_);
      out.ok = nickname.has_value();
      out.reason = "could not read the nickname in '" + group_ + "'";
    }
    out.members["nickname"] = nickname ? jsonx::ordered_json(*nickname) : jsonx::ordered_json(nullptr);
    out.text = nickname.value_or("");
    return out;
  }

 private:
  std::string group_;
  std::optional<std::string> new_nickname_;
};

const Registration kNickname{[] { return std::make_unique<Nickname>(); }};

}  // namespace
}  // namespace vexel_cli
