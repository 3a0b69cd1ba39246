#include "platform/sim/tab_order.h"

namespace sim {

bool TabOrder::advance(Desktop& desktop, const Node* focused) {
  std::vector<std::shared_ptr<Node>> live;
  for (const auto& stop : stops_) {
    if (auto node = stop.lock(); node && node->alive()) live.push_back(node);
  }
  if (live.empty()) return false;
  std::size_t next = 0;
  for (std::size_t i = 0; i < live.size(); ++i) {
    if (live[i].get() == focused) next = (i + 1) % live.size();
  }
  desktop.focus_node(*live[next]);
  return true;
}

}  // namespace sim
