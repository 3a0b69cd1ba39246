// vexel pin GROUP on|off: the group's pin-chat toggle.
#include "vexel_cli/toggle_command.h"

namespace vexel_cli {
namespace {

class PinChat : public ToggleCommand {
 public:
  std::string name() const override { return "pin"; }
  std::string summary() const override { return "pin a group's chat to the top, or unpin it"; }

 protected:
  bool apply(vexel::GroupManager& groups, const std::string& group, bool enable) override {
    return groups.set_pin_chat(group, enable);
  }
};

const Registration kPinChat{[] { return std::make_unique<PinChat>(); }};

}  // namespace
}  // namespace vexel_cli
