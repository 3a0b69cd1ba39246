#pragma once
// The library's error family. Each class reports its own type name, which
// leaves the process as a command's error type and in the send audit;
// callers catch by family (a ControlNotFoundError handler also takes a
// TargetNotFoundError, a WeChatError handler takes them all). Invalid
// arguments are not part of the family: they are std::invalid_argument.
#include <string>

#include "common/errors.h"

namespace vexel {

class WeChatError : public errors::NamedError {
 public:
  using errors::NamedError::NamedError;
  std::string kind() const override;
};

// WeChat's window was not found, is not connected, or connecting failed.
class WeChatNotFoundError : public WeChatError {
 public:
  using WeChatError::WeChatError;
  std::string kind() const override;
};

// Not connected or not initialised; offered to callers, the library itself
// reports these cases as WeChatNotFoundError.
class WeChatNotConnectedError : public WeChatError {
 public:
  using WeChatError::WeChatError;
  std::string kind() const override;
};

// A UI Automation failure.
class UIAError : public WeChatError {
 public:
  using WeChatError::WeChatError;
  std::string kind() const override;
};

// A UI element was not found or a UI step failed.
class ControlNotFoundError : public UIAError {
 public:
  using UIAError::UIAError;
  std::string kind() const override;
};

// The target chat is not among the search results.
class TargetNotFoundError : public ControlNotFoundError {
 public:
  using ControlNotFoundError::ControlNotFoundError;
  std::string kind() const override;
};

// Reading or writing the registry failed.
class RegistryError : public WeChatError {
 public:
  using WeChatError::WeChatError;
  std::string kind() const override;
};

}  // namespace vexel
