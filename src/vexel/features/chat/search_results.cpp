#include "vexel/features/chat/search_results.h"

#include <algorithm>
#include <exception>

#include "common/text.h"
#include "vexel/core/landmarks.h"

namespace vexel {
namespace {

constexpr std::string_view kTableCellClass = landmarks::SEARCH_RESULT_CELL.value();
constexpr std::string_view kFunctionIdPrefix = landmarks::FUNCTION_RESULT.value();
constexpr std::string_view kResultIdPrefix = landmarks::SEARCH_RESULT.value();
constexpr std::string_view kResultCellClass = landmarks::SEARCH_RESULT_ROW.value();
constexpr std::string_view kViewAll = landmarks::VIEW_ALL.value();

bool is_heading(std::string_view name) {
  return std::find(ALL_GROUP_NAMES.begin(), ALL_GROUP_NAMES.end(), name) != ALL_GROUP_NAMES.end();
}

struct RowProperties {
  std::string name;
  std::string class_name;
  std::string automation_id;
};

enum class Match { exact, contains };

const SearchResult* first_match(const SearchResults& results, std::string_view heading, std::string_view target,
                                Match match) {
  const auto* rows = results.find(heading);
  if (!rows) return nullptr;
  for (const auto& row : *rows) {
    if (match == Match::exact ? row.name == target : text::contains(row.name, target)) return &row;
  }
  return nullptr;
}

const SearchResult* preferred_match(const SearchResults& results, std::string_view target,
                                    std::string_view target_type, Match match) {
  if (const auto* row = first_match(results, GROUP_FREQUENT, target, match)) return row;
  const bool group = target_type == TARGET_GROUP;
  if (const auto* row = first_match(results, group ? GROUP_CHATS : GROUP_CONTACTS, target, match)) return row;
  if (target_type == TARGET_CONTACT) return first_match(results, GROUP_FUNCTIONS, target, match);
  return nullptr;
}

}  // namespace

const std::vector<SearchResult>* SearchResults::find(std::string_view heading) const {
  for (const auto& [name, rows] : groups_) {
    if (name == heading) return &rows;
  }
  return nullptr;
}

const std::vector<SearchResult>& SearchResults::at(std::string_view heading) const {
  static const std::vector<SearchResult> kNone;
  const auto* rows = find(heading);
  return rows ? *rows : kNone;
}

std::vector<std::string> SearchResults::headings() const {
  std::vector<std::string> out;
  for (const auto& group : groups_) out.push_back(group.first);
  return out;
}

std::vector<SearchResult>& SearchResults::group(std::string_view heading) {
  for (auto& [name, rows] : groups_) {
    if (name == heading) return rows;
  }
  return groups_.emplace_back(std::string(heading), std::vector<SearchResult>{}).second;
}

void SearchResults::reset(std::string_view heading) { group(heading).clear(); }

SearchResults _parse_search_results(const std::vector<uia::Element>& items) {
  SearchResults results;
  std::string current;  // "" until the first heading
  for (const auto& item : items) {
    RowProperties row;
    try {
      row = {item.name(), item.class_name(), item.automation_id()};
    } catch (const std::exception&) {
      continue;  // a row that vanished while the popup changed
    }
    auto file = [&](std::string_view heading, std::string item_type, std::string auto_id) {
      results.group(heading).push_back(
          {row.name, item, std::move(item_type), std::move(auto_id), std::string(heading)});
    };

    if (row.class_name == kTableCellClass && row.automation_id.empty()) {
      if (is_heading(row.name)) {
        current = row.name;
        results.reset(current);
      } else if (text::contains(row.name, kViewAll)) {
        continue;
      } else if (current == GROUP_NETWORK) {
        file(GROUP_NETWORK, "network", "");
      }
    } else if (text::starts_with(row.automation_id, kFunctionIdPrefix)) {
      file(GROUP_FUNCTIONS, "function", row.automation_id);
    } else if (text::contains(row.class_name, kResultCellClass) &&
               text::starts_with(row.automation_id, kResultIdPrefix)) {
      file(current.empty() ? GROUP_UNKNOWN : std::string_view(current), "contact", row.automation_id);
    }
  }
  return results;
}

const SearchResult* _find_target_result(const SearchResults& results, std::string_view target,
                                        std::string_view target_type) {
  // A row named exactly as the target wins over rows that only contain it
  // ("Tom" over "Tom (Sales)"), whatever heading each is under.
  if (const auto* row = preferred_match(results, target, target_type, Match::exact)) return row;
  return preferred_match(results, target, target_type, Match::contains);
}

}  // namespace vexel
