#pragma once
// A fault for UI Automation clients' tests: WeChat's main window vanishes
// in the middle of a walk, after a given number of property reads of its
// elements (scenario member `wechat.vanish_after_reads`), so a test can
// show that a vanished element ends only its own branch.
#include <optional>

#include "common/json.h"
#include "platform/sim/world.h"

namespace wechat_sim {

// `wechat.vanish_after_reads` of a scenario document; absent when unset.
// Throws std::invalid_argument when it is not a positive integer.
std::optional<int> vanish_after_reads_of(const jsonx::json& document);

class WalkFault {
 public:
  WalkFault(sim::World& world, int reads) : world_(world), reads_left_(reads) {}
  // After a property read of an element of `window` (under the desktop's
  // lock): the read that uses up the count destroys the main window.
  void after_read(platform::WindowHandle window);

 private:
  sim::World& world_;
  int reads_left_;
};

}  // namespace wechat_sim
