#include "vexel/features/messaging/seen_items.h"

namespace vexel {

void SeenItems::end_read(const std::vector<std::string>& keys_in_list) {
  if (keys_in_list.empty()) return;
  for (const auto& key : keys_in_list) {
    auto it = last_read_.find(key);
    if (it != last_read_.end()) it->second = reads_;
  }
  std::erase_if(last_read_, [this](const auto& entry) { return reads_ - entry.second >= FORGET_AFTER_READS; });
  ++reads_;
}

}  // namespace vexel
