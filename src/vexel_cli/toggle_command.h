#pragma once
// The shape of the group toggle commands: GROUP on|off.
#include "vexel_cli/command.h"

namespace vexel_cli {

class ToggleCommand : public Command {
 public:
  void define(CLI::App& app) override {
    app.add_option("GROUP", group_, "group name")->required();
    app.add_option("STATE", state_, "on or off")->required()->check(CLI::IsMember({"on", "off"}));
  }

  Outcome run(vexel::WeChatClient& client) override {
    const bool enable = state_ == "on";
    Outcome out;
    out.ok = apply(client.group_manager(), group_, enable);
    out.members["group"] = group_;
    out.members["enabled"] = enable;
    out.text = name() + " " + state_ + " for " + group_;
    out.reason = "could not switch " + name() + " " + state_ + " for '" + group_ + "'";
    return out;
  }

 protected:
  virtual bool apply(vexel::GroupManager& groups, const std::string& group, bool enable) = 0;

 private:
  std::string group_;
  std::string state_;
};

}  // namespace vexel_cli
