#pragma once
// UI Automation access: elements, search, patterns and input.
namespace uia {

class Automation {
 public:
  virtual ~Automation() = default;
};

}  // namespace uia
