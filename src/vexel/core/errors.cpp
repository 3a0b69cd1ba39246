#include "vexel/core/errors.h"

namespace vexel {

std::string WeChatError::kind() const { return "WeChatError"; }
std::string WeChatNotFoundError::kind() const { return "WeChatNotFoundError"; }
std::string WeChatNotConnectedError::kind() const { return "WeChatNotConnectedError"; }
std::string UIAError::kind() const { return "UIAError"; }
std::string ControlNotFoundError::kind() const { return "ControlNotFoundError"; }
std::string TargetNotFoundError::kind() const { return "TargetNotFoundError"; }
std::string RegistryError::kind() const { return "RegistryError"; }

}  // namespace vexel
