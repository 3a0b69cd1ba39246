#pragma once
// Choosing WeChat's main search box among the Edit elements of the main
// window: the global box near the top, the chat input near the bottom and,
// while a group's detail panel is open, that panel's own member search.
#include <optional>
#include <vector>

#include "platform/uia.h"

namespace vexel {

// The Edit walk reaches this deep below the root (root = depth 0).
inline constexpr int SEARCH_EDIT_WALK_DEPTH = 15;
// How many ancestors the group-detail-panel test looks at.
inline constexpr int GROUP_PANEL_ANCESTOR_LEVELS = 10;

// An Edit of the walk, and whether one of its first ten ancestors is a
// group detail panel.
struct FoundEdit {
  uia::Element edit;
  bool inside_group_panel = false;
};

// Every Edit below `root` in walk order, from one batched read that also
// gives their ancestors; unreadable elements are passed over.
std::vector<FoundEdit> collect_edit_elements(const uia::Element& root);

// The second pass's test of a likely search box (first deciding rule wins).
bool is_likely_search_edit(const FoundEdit& found, const platform::Rect& root_rect);

// Position, width and class score; absent when it cannot be computed (an
// unreadable edit or a root without height).
std::optional<int> search_edit_score(const uia::Element& edit, const platform::Rect& root_rect);

// The chosen box and, when the second pass chose it, its score.
struct SearchEditChoice {
  uia::Element edit;
  std::optional<int> score;
};

// One attempt at choosing: the first Edit named "搜索" outside a group
// detail panel, else the best-scoring likely box (the first met among
// equals). Empty when there is no candidate.
SearchEditChoice choose_search_edit(const uia::Element& root);

}  // namespace vexel
