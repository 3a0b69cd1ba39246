#include "vexel/core/element_walk.h"

#include <exception>
#include <vector>

namespace vexel {
namespace {

bool walk_below(const uia::Element& element, int depth, int max_depth,
                const std::function<bool(const uia::Element&, int)>& visit) {
  if (depth >= max_depth) return true;
  std::vector<uia::Element> children;
  try {
    children = element.children();
  } catch (const std::exception&) {
    return true;  // this branch only
  }
  for (const auto& child : children) {
    if (!visit(child, depth + 1)) return false;
    if (!walk_below(child, depth + 1, max_depth, visit)) return false;
  }
  return true;
}

}  // namespace

void walk_elements(const uia::Element& start, int max_depth, bool include_self,
                   const std::function<bool(const uia::Element&, int)>& visit, uia::Properties properties) {
  if (!start) return;
  std::vector<uia::WalkEntry> entries;
  try {
    entries = start.read_subtree(properties, max_depth, include_self);
  } catch (const uia::ElementNotAvailable&) {
    return;  // gone: nothing to walk
  } catch (const std::exception&) {
    if (include_self && !visit(start, 0)) return;
    walk_below(start, 0, max_depth, visit);
    return;
  }
  for (const uia::WalkEntry& entry : entries) {
    if (!visit(entry.element, entry.depth)) return;
  }
}

}  // namespace vexel
