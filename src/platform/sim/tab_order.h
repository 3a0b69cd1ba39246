#pragma once
// Keyboard navigation of a simulated pane or window: Tab moves the focus to
// the next of its tab stops (after the last one it wraps to the first), as
// Qt panes do.
#include <memory>
#include <vector>

#include "platform/sim/sim_desktop.h"

namespace sim {

class TabOrder {
 public:
  void clear() { stops_.clear(); }
  void add(Node& stop) { stops_.push_back(stop.weak_from_this()); }
  // Focuses the stop after `focused` (the first one when `focused` is none
  // of them); false when there is no live stop.
  bool advance(Desktop& desktop, const Node* focused);

 private:
  std::vector<std::weak_ptr<Node>> stops_;
};

}  // namespace sim
