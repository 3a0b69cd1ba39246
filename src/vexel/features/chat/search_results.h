#pragma once
// The rows of WeChat's search popup, filed under the popup's own headings.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/uia.h"
#include "vexel/core/landmarks.h"

namespace vexel {

inline constexpr std::string_view GROUP_CONTACTS = landmarks::CONTACTS_HEADING.value();
inline constexpr std::string_view GROUP_CHATS = landmarks::GROUPS_HEADING.value();
inline constexpr std::string_view GROUP_FUNCTIONS = landmarks::FUNCTIONS_HEADING.value();
inline constexpr std::string_view GROUP_NETWORK = landmarks::NETWORK_HEADING.value();
inline constexpr std::string_view GROUP_HISTORY = landmarks::HISTORY_HEADING.value();
inline constexpr std::string_view GROUP_FREQUENT = landmarks::FREQUENT_HEADING.value();
inline constexpr std::array<std::string_view, 6> ALL_GROUP_NAMES = {
    GROUP_CONTACTS, GROUP_CHATS, GROUP_FUNCTIONS, GROUP_NETWORK, GROUP_HISTORY, GROUP_FREQUENT};
// Where result cells met before any heading go.
inline constexpr std::string_view GROUP_UNKNOWN = "未知";

// Target types of a chat.
inline constexpr std::string_view TARGET_CONTACT = "contact";
inline constexpr std::string_view TARGET_GROUP = "group";

// One row of the popup.
struct SearchResult {
  std::string name;  // the row's Name as WeChat shows it
  // The row itself; clicking it opens the chat while the popup is open.
  uia::Element ctrl;
  std::string item_type;  // "contact", "function" or "network"
  std::string auto_id;    // "" for network rows
  std::string group;      // the heading it was filed under
};

// Heading -> rows, headings in the order they were first created, rows in
// popup order.
class SearchResults {
 public:
  using Group = std::pair<std::string, std::vector<SearchResult>>;

  bool empty() const { return groups_.empty(); }
  std::size_t size() const { return groups_.size(); }
  bool contains(std::string_view heading) const { return find(heading) != nullptr; }
  // The rows under `heading`; null when it has no group.
  const std::vector<SearchResult>* find(std::string_view heading) const;
  // The rows under `heading`; an empty list when it has no group.
  const std::vector<SearchResult>& at(std::string_view heading) const;
  std::vector<std::string> headings() const;

  // The group of `heading`, created at the end when missing.
  std::vector<SearchResult>& group(std::string_view heading);
  // The group of `heading`, emptied (created when missing).
  void reset(std::string_view heading);

  std::vector<Group>::const_iterator begin() const { return groups_.begin(); }
  std::vector<Group>::const_iterator end() const { return groups_.end(); }

 private:
  std::vector<Group> groups_;
};

// Groups the popup list's rows under their headings (see search_results.cpp
// for the rules each kind of row follows).
SearchResults _parse_search_results(const std::vector<uia::Element>& items);

// The preferred row for `target`: under "最常使用" first, then "群聊" for a
// group or "联系人" otherwise, then, for a contact only, "功能". Rows named
// exactly `target` are tried in that order first; rows whose name only
// contains it count when none is named so. Absent when none matches.
const SearchResult* _find_target_result(const SearchResults& results, std::string_view target,
                                        std::string_view target_type);

}  // namespace vexel
