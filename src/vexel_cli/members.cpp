// vexel members GROUP: the group's members.
#include "vexel_cli/command.h"

namespace vexel_cli {
namespace {

class Members : public Command {
 public:
  std::string name() const override { return "members"; }
  std::string summary() const override { return "list a group's members"; }
  void define(CLI::App& app) override { app.add_option("GROUP", group_, "group name")->required(); }

  Outcome run(vexel::WeChatClient& client) override {
    const auto members = client.group_manager().get_group_members(group_);
    Outcome out;
    out.ok = !members.empty();
    out.members["group"] = group_;
    out.members["members"] = members;
    for (const auto& member : members) out.text += member + "\n";
    if (!out.text.empty()) out.text.pop_back();
    out.reason = "no members read from '" + group_ + "'";
    return out;
  }

 private:
  std::string group_;
};

const Registration kMembers{[] { return std::make_unique<Members>(); }};

}  // namespace
}  // namespace vexel_cli
