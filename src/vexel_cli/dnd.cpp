// vexel dnd GROUP on|off: the group's do-not-disturb toggle.
#include "vexel_cli/toggle_command.h"

namespace vexel_cli {
namespace {

class DoNotDisturb : public ToggleCommand {
 public:
  std::string name() const override { return "dnd"; }
  std::string summary() const override { return "switch a group's do-not-disturb on or off"; }

 protected:
  bool apply(vexel::GroupManager& groups, const std::string& group, bool enable) override {
    return groups.set_do_not_disturb(group, enable);
  }
};

const Registration kDoNotDisturb{[] { return std::make_unique<DoNotDisturb>(); }};

}  // namespace
}  // namespace vexel_cli
