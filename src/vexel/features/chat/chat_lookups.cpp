#include "vexel/features/chat/chat_lookups.h"

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "vexel/core/landmarks.h"

namespace vexel {
namespace {

using uia::ControlType;

constexpr auto kPopupClasses = landmarks::SEARCH_POPUP.values;
constexpr std::string_view kPopupId = "search_popup";
constexpr std::array<std::string_view, 4> kResultListIds = {"search_list", "search_result_list", "result_list",
                                                            "list"};
constexpr auto kChatInputIds = landmarks::CHAT_INPUT.values;
constexpr auto kChatInputClasses = landmarks::CHAT_INPUT_CLASS.values;

constexpr std::string_view kChatListId = landmarks::SESSION_LIST.value();
constexpr std::string_view kChatRowPrefix = landmarks::SESSION_ITEM.value();
constexpr std::string_view kResultIdPrefix = landmarks::SEARCH_RESULT.value();

uia::Element lookup(const uia::Element& start, ControlType type, std::optional<std::string> class_name,
                    std::optional<std::string> automation_id) {
  try {
    uia::Conditions conditions;
    conditions.control_type = type;
    conditions.class_name = std::move(class_name);
    conditions.automation_id = std::move(automation_id);
    uia::Locator locator(start, std::move(conditions));
    return locator.find(LANDMARK_LOOKUP_LIMIT);
  } catch (const std::exception&) {
    return {};
  }
}

uia::Element by_class(const uia::Element& start, ControlType type, std::string_view class_name) {
  return lookup(start, type, std::string(class_name), std::nullopt);
}

uia::Element by_id(const uia::Element& start, ControlType type, std::string_view automation_id) {
  return lookup(start, type, std::nullopt, std::string(automation_id));
}

}  // namespace

uia::Element find_search_popup(const uia::Element& root) {
  for (auto cls : kPopupClasses) {
    if (auto popup = by_class(root, ControlType::Window, cls)) return popup;
  }
  return by_id(root, ControlType::Window, kPopupId);
}

uia::Element find_search_result_list(const uia::Element& popup) {
  for (auto id : kResultListIds) {
    if (auto list = by_id(popup, ControlType::List, id)) return list;
  }
  try {
    for (const auto& child : popup.children(uia::kControlType)) {
      if (child.control_type() == ControlType::List) return child.live();
    }
  } catch (const std::exception&) {
  }
  return {};
}

uia::Element find_chat_input(const uia::Element& root) {
  for (auto id : kChatInputIds) {
    if (auto input = by_id(root, ControlType::Edit, id)) return input;
  }
  std::optional<double> lower_half;
  try {
    const platform::Rect r = root.bounding_rectangle();
    lower_half = r.top + 0.5 * (r.bottom - r.top);
  } catch (const std::exception&) {
  }
  for (auto cls : kChatInputClasses) {
    auto input = by_class(root, ControlType::Edit, cls);
    if (!input || !lower_half) continue;
    try {
      if (input.bounding_rectangle().top > *lower_half) return input;
    } catch (const std::exception&) {
    }
  }
  uia::Element lowest;
  int lowest_top = 0;
  try {
    for (const auto& child : root.children()) {
      try {
        if (child.control_type() != ControlType::Edit) continue;
        const int top = child.bounding_rectangle().top;
        if (!lowest || top > lowest_top) {
          lowest = child;
          lowest_top = top;
        }
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
  }
  return lowest;
}

uia::Element find_selected_chat_row(const uia::Element& root) {
  try {
    const uia::Element list = by_id(root, ControlType::List, kChatListId);
    if (!list) return {};
    for (const auto& row : list.children()) {
      const auto selection = row.selection_item();
      if (selection && selection->is_selected()) return row;
    }
  } catch (const std::exception&) {
  }
  return {};
}

bool is_chat_row_of(const uia::Element& row, std::string_view target, std::string_view result_name,
                    std::string_view result_auto_id) {
  try {
    const std::string id = row.automation_id();
    if (!id.starts_with(kChatRowPrefix)) return false;
    const std::string_view chat = std::string_view(id).substr(kChatRowPrefix.size());
    if (chat == target || chat == result_name) return true;
    return result_auto_id.starts_with(kResultIdPrefix) && result_auto_id.substr(kResultIdPrefix.size()) == chat;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vexel
