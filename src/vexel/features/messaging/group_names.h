#pragma once
// The groups a listener or processor watches: duplicates dropped, the first
// occurrence fixing the order.
#include <algorithm>
#include <string>
#include <vector>

namespace vexel {

inline std::vector<std::string> unique_group_names(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& name : names)
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  return out;
}

}  // namespace vexel
