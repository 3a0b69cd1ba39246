#include "vexel/features/chat/search_box.h"

#include <array>
#include <exception>
#include <string>
#include <string_view>

#include "common/text.h"
#include "vexel/core/element_walk.h"
#include "vexel/core/landmarks.h"

namespace vexel {
namespace {

constexpr std::string_view kSearchName = landmarks::SEARCH_BOX.value();
constexpr auto kGroupPanelClasses = landmarks::GROUP_PANEL_CLASS_PART.values;
constexpr std::array<std::string_view, 3> kMessageLikeClasses = {"ChatItem", "ChatBubble", "Message"};
constexpr std::string_view kOwnClassPrefix = "mmui::";

bool contains_any(const std::string& s, const auto& needles) {
  for (std::string_view needle : needles) {
    if (text::contains(s, needle)) return true;
  }
  return false;
}

double relative_top(const platform::Rect& edit, const platform::Rect& root) {
  return static_cast<double>(edit.top - root.top) / static_cast<double>(root.bottom - root.top);
}

}  // namespace

std::vector<FoundEdit> collect_edit_elements(const uia::Element& root) {
  std::vector<FoundEdit> edits;
  // Class names of the elements on the way down to the one visited, by
  // depth: its ancestors come from the same read, with no read of their own.
  std::vector<std::string> path_classes;
  walk_elements(root, SEARCH_EDIT_WALK_DEPTH, true, [&](const uia::Element& element, int depth) {
    std::string cls;
    try {
      cls = element.class_name();
      if (depth > 0 && element.control_type() == uia::ControlType::Edit) {
        bool inside_panel = false;
        for (int up = 1; up <= GROUP_PANEL_ANCESTOR_LEVELS && up <= depth; ++up) {
          const std::string& ancestor = path_classes[static_cast<std::size_t>(depth - up)];
          inside_panel = inside_panel || contains_any(ancestor, kGroupPanelClasses);
        }
        edits.push_back({element, inside_panel});
      }
    } catch (const std::exception&) {
      // vanished: passed over
    }
    path_classes.resize(static_cast<std::size_t>(depth) + 1);
    path_classes.back() = std::move(cls);
    return true;
  });
  return edits;
}

bool is_likely_search_edit(const FoundEdit& found, const platform::Rect& root_rect) {
  const uia::Element& edit = found.edit;
  try {
    const std::string cls = edit.class_name();
    if (contains_any(cls, kMessageLikeClasses)) return false;
    if (text::contains(edit.name(), kSearchName)) return true;
    if (found.inside_group_panel) return false;
    const platform::Rect r = edit.bounding_rectangle();
    const double upper_band = root_rect.top + 0.3 * (root_rect.bottom - root_rect.top);
    if (r.top < upper_band && r.right - r.left > 100) return true;
    return text::starts_with(cls, kOwnClassPrefix) && text::contains(cls, "Edit");
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<int> search_edit_score(const uia::Element& edit, const platform::Rect& root_rect) {
  try {
    if (root_rect.bottom - root_rect.top == 0) return std::nullopt;
    const platform::Rect r = edit.bounding_rectangle();
    const double top = relative_top(r, root_rect);
    const int width = r.right - r.left;
    int score = 0;
    if (top < 0.2) {
      score += 100;
    } else if (top < 0.4) {
      score += 50;
    }
    if (width > 200) {
      score += 50;
    } else if (width > 100) {
      score += 25;
    }
    if (text::contains(edit.class_name(), kOwnClassPrefix)) score += 20;
    return score;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

SearchEditChoice choose_search_edit(const uia::Element& root) {
  const std::vector<FoundEdit> edits = collect_edit_elements(root);
  for (const auto& found : edits) {
    try {
      if (text::contains(found.edit.name(), kSearchName) && !found.inside_group_panel) return {found.edit, {}};
    } catch (const std::exception&) {
    }
  }

  platform::Rect root_rect;
  try {
    root_rect = root.bounding_rectangle();
  } catch (const std::exception&) {
    return {};
  }
  SearchEditChoice best;
  for (const auto& found : edits) {
    if (!is_likely_search_edit(found, root_rect)) continue;
    const auto score = search_edit_score(found.edit, root_rect);
    if (!score) continue;
    if (!best.score || *score > *best.score) best = {found.edit, score};
  }
  return best;
}

}  // namespace vexel
