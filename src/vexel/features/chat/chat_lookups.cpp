/*
 * Finds the chat page's landmarks by two routes. Popup, result list and open title go through
 * best_ranked, which scores a whole subtree from one batched read and reads again until the limit;
 * the chat input goes through single locator searches, tried one after another. The chat list's
 * selection is gathered row by row through add_row, either from the list itself or during one walk
 * of the window that also picks up the title. UI errors inside the lookups mostly count as "not
 * there", so callers test for an empty result.
 */
#include "vexel/features/chat/chat_lookups.h"

#include <algorithm>
#include <functional>
#include <span>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "vexel/core/element_walk.h"
#include "vexel/core/landmarks.h"

namespace vexel {
namespace {

using uia::ControlType;

constexpr auto kPopupClasses = landmarks::SEARCH_POPUP.values;
constexpr std::string_view kPopupId = "search_popup";
constexpr auto kResultListIds = landmarks::SEARCH_RESULT_LIST.values;
constexpr auto kChatInputIds = landmarks::CHAT_INPUT.values;
constexpr auto kChatInputClasses = landmarks::CHAT_INPUT_CLASS.values;

constexpr std::string_view kChatListId = landmarks::SESSION_LIST.value();
constexpr std::string_view kChatRowPrefix = landmarks::SESSION_ITEM.value();
constexpr std::string_view kResultIdPrefix = landmarks::SEARCH_RESULT.value();
// What a read of the chat list's rows takes of each.
constexpr uia::Properties kChatRowProperties = uia::kAutomationId | uia::kRuntimeId | uia::kIsSelected;

// A search that throws gives an empty element, so a caller can go straight on to its next
// alternative.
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

// Where `value` stands among `alternatives`; absent when it is none of them.
std::optional<std::size_t> rank_of(std::span<const std::string_view> alternatives, std::string_view value) {
  for (std::size_t i = 0; i < alternatives.size(); ++i) {
    if (alternatives[i] == value) return i;
  }
  return std::nullopt;
}

// Needs control type, name, AutomationId and ClassName, which is why the walks that call this ask
// for uia::kIdentity.
bool is_chat_title(const uia::Element& e) {
  return landmarks::CHAT_TITLE.matches(e.control_type(), e.name(), e.automation_id(), e.class_name());
}

using Rank = std::function<std::optional<std::size_t>(const uia::Element&, int depth)>;

// The element below `start` that `rank` ranks first (the lowest rank, then
// walk order), from one batched read of the subtree with `properties`
// (which it answers from that read); read again every search interval
// until one ranks or `limit` passes. Empty when none does.
uia::Element best_ranked(const uia::Element& start, uia::Properties properties, double limit, const Rank& rank) {
  auto& clock = platform::clock();
  const double deadline = clock.monotonic() + limit;
  while (true) {
    // Starts empty in every round, so a match is judged against elements of the same read and not
    // against a stale one.
    uia::Element best;
    std::size_t best_rank = 0;
    try {
      walk_elements(start, uia::Locator::kUnlimitedDepth, false, [&](const uia::Element& e, int depth) {
        try {
          const auto r = rank(e, depth);
          // The strict comparison keeps the earlier element on a tie: ranks 2, 0, 0 in walk order
          // give the second element. An element whose properties cannot be read is passed over
          // without ending the walk.
          if (r && (!best || *r < best_rank)) {
            best = e;
            best_rank = *r;
          }
        } catch (const std::exception&) {
        }
        // The walk goes on after a match, since a later element may still have a lower rank.
        return true;
      }, properties);
    } catch (const std::exception&) {
    }
    if (best) return best;
    const double remaining = deadline - clock.monotonic();
    if (remaining <= 0) return {};
    // Cut to the time left, so one last read follows at about the deadline. The reads themselves
    // are not timed, so the call can take longer than `limit`.
    clock.sleep(std::min(remaining, uia::Locator::kSearchInterval));
  }
}

}  // namespace

uia::Element find_search_popup(const uia::Element& root, double limit) {
  // One search for every alternative: the classes in their order, then the id.
  return best_ranked(root, uia::kControlType | uia::kClassName | uia::kAutomationId, limit,
                     [](const uia::Element& e, int) -> std::optional<std::size_t> {
                       if (e.control_type() != ControlType::Window) return std::nullopt;
                       if (const auto rank = rank_of(kPopupClasses, e.class_name())) return rank;
                       // One past the last class rank: with two classes they rank 0 and 1 and the
                       // id 2, so the id wins only when no class matched in that read.
                       if (e.automation_id() == kPopupId) return kPopupClasses.size();
                       return std::nullopt;
                     })
      .live();
}

uia::Element find_search_result_list(const uia::Element& popup) {
  // The ids in their order anywhere below, else the first List child.
  return best_ranked(popup, uia::kControlType | uia::kAutomationId, LANDMARK_LOOKUP_LIMIT,
                     [](const uia::Element& e, int depth) -> std::optional<std::size_t> {
                       if (e.control_type() != ControlType::List) return std::nullopt;
                       if (const auto rank = rank_of(kResultListIds, e.automation_id())) return rank;
                       // Ranks behind every known id, so a direct List child cannot displace a
                       // list with a known id deeper down.
                       if (depth == 1) return kResultListIds.size();
                       return std::nullopt;
                     })
      .live();
}

// Each id and class search may wait LANDMARK_LOOKUP_LIMIT, so the misses add up: two ids and one
// class would take about 1.5 s before the children are tried.
uia::Element find_chat_input(const uia::Element& root) {
  for (auto id : kChatInputIds) {
    if (auto input = by_id(root, ControlType::Edit, id)) return input;
  }
  std::optional<double> lower_half;
  try {
    const platform::Rect r = root.bounding_rectangle();
    // The window's own top is part of the sum because rectangles are in screen coordinates: top
    // 100 and bottom 900 give 500.
    lower_half = r.top + 0.5 * (r.bottom - r.top);
  } catch (const std::exception&) {
  }
  for (auto cls : kChatInputClasses) {
    auto input = by_class(root, ControlType::Edit, cls);
    if (!input || !lower_half) continue;
    try {
      // One element is tested per class; if it lies in the upper half, the next class is tried,
      // not the next element of this class.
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
        // The test for an empty `lowest` lets the first Edit in even when its top is negative, as
        // on a monitor above the primary one; comparing with the initial 0 alone would reject it.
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

void ChatListSelection::add_row(const uia::Element& row) {
  const std::optional<bool> selected = row.cached_selection();
  if (!selected) return;
  // An unselected row counts as well: it shows that the list reports selection, so "none selected"
  // can be told from "unknown".
  readable = true;
  // The first selected row is kept. The RuntimeId serves as the marker, the same one
  // has_selected() tests.
  if (*selected && selected_runtime_id.empty()) {
    selected_id = row.automation_id();
    selected_runtime_id = row.runtime_id();
  }
}

ChatListSelection read_chat_list_selection(const uia::Element& list) {
  ChatListSelection out;
  if (!list) return out;
  try {
    for (const auto& row : list.children(kChatRowProperties)) out.add_row(row);
  } catch (const std::exception&) {
    // Returns a fresh value, so rows taken in before the failure do not pass for a complete read.
    return {};
  }
  return out;
}

ShownChat read_shown_chat(const uia::Element& root) {
  ShownChat out;
  // -1 until the chat list is met, then its depth while the walk is inside it, then -2 for good.
  int list_depth = -1;
  try {
    walk_elements(root, uia::Locator::kUnlimitedDepth, false, [&](const uia::Element& e, int depth) {
      try {
        // Relies on parents being walked before their children: with the list at depth 4, elements
        // at 5 are rows, those at 6 are row content and skipped, and the next one at 4 or less
        // ends the list.
        if (list_depth >= 0 && depth == list_depth + 1) {
          out.selection.add_row(e);
        } else if (list_depth >= 0 && depth <= list_depth) {
          list_depth = -2;  // past the chat list; only the first one counts
        }
        if (list_depth == -1 && e.control_type() == ControlType::List && e.automation_id() == kChatListId) {
          // Made live because the caller keeps the list after this batched read is over.
          out.list = e.live();
          list_depth = depth;
        }
        if (!out.title && is_chat_title(e)) out.title = text::trim(e.name());
      } catch (const std::exception&) {
      }
      return true;
    }, uia::kIdentity | kChatRowProperties);
  } catch (const std::exception&) {
  }
  return out;
}

std::optional<std::string> read_open_chat_title(const uia::Element& root) {
  const uia::Element title = best_ranked(root, uia::kIdentity, LANDMARK_LOOKUP_LIMIT,
                                         [](const uia::Element& e, int) -> std::optional<std::size_t> {
                                           // All titles share rank 0, so the first in walk order
                                           // wins.
                                           if (!is_chat_title(e)) return std::nullopt;
                                           return 0;
                                         });
  if (!title) return std::nullopt;
  return text::trim(title.name());
}

// The result points into the caller's string and must not outlive it. "session_item_Anna" gives
// "Anna"; the bare prefix gives an empty name, not an absent one.
std::optional<std::string_view> chat_of_row_id(std::string_view automation_id) {
  if (!automation_id.starts_with(kChatRowPrefix)) return std::nullopt;
  return automation_id.substr(kChatRowPrefix.size());
}

bool is_chat_of_result(std::string_view chat, std::string_view target, std::string_view result_name,
                       std::string_view result_auto_id) {
  if (chat == target || chat == result_name) return true;
  // The prefix test has to come first, as substr throws when the id is shorter than the prefix.
  // "search_item_Anna" matches the chat "Anna" exactly, case included.
  return result_auto_id.starts_with(kResultIdPrefix) && result_auto_id.substr(kResultIdPrefix.size()) == chat;
}

}  // namespace vexel
