#pragma once
// Turns the pages of a chat's message list, read from the newest end
// upward, into the history entries of a date range.
//
// Pages overlap or repeat, and an item's date label may sit on an older
// page than the item itself. So the pages are first joined into one run of
// the conversation (oldest first): each older page is laid above what is
// known, overlapping by the longest stretch where its bottom equals the
// known top. Entries are then drawn from that run, each item under the
// nearest date label above it:
// - items under a too-new label are skipped;
// - a too-old label ends collection of everything above it, and only that;
// - an item with no label known above it belongs to the range only once the
//   top of the conversation is reached (its time is then "") or when the
//   range takes every label; otherwise it waits for an older page;
// - each place in the joined run is one item, so a text repeated in the
//   conversation is collected as often as it was said.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "vexel/features/chat/history_labels.h"

namespace vexel {

// One direct child of the message list that the history reads: kind
// "time" (a date label), "system", "text" or "link", and its Name.
struct VisibleChatItem {
  std::string kind;
  std::string name;
  bool operator==(const VisibleChatItem&) const = default;
};

// One collected message: type "text", "link" or "system", content (the
// item's Name) and time (the nearest date label above it, "" when none).
struct HistoryEntry {
  std::string type;
  std::string content;
  std::string time;
  bool operator==(const HistoryEntry&) const = default;
};

// {"type", "content", "time"} in this order (ordered JSON keeps it).
template <typename Json>
void to_json(Json& j, const HistoryEntry& entry) {
  j = Json::object();
  j["type"] = entry.type;
  j["content"] = entry.content;
  j["time"] = entry.time;
}

class HistoryCollector {
 public:
  HistoryCollector(ChatHistoryRange range, CalendarDate today, CalendarDate yesterday);

  // Lays a page (top to bottom) read after scrolling up over what is known.
  void add_page(const std::vector<VisibleChatItem>& page);

  // The newest too-old date label read so far, if any: nothing above it
  // can belong to the range, so reading further up is pointless.
  std::optional<std::string> older_label() const;
  // The oldest date label read so far ("" before any).
  std::string oldest_label() const;
  // Entries collected so far, counting the items that still wait for
  // their label: the figure the safety limit on a read is tested against.
  std::size_t count() const;

  // The entries, oldest first. `top_reached`: nothing lies above what was
  // read, so items without a label above them carry "".
  std::vector<HistoryEntry> entries(bool top_reached) const;

 private:
  HistoryLabelState state_of(const std::string& label) const;

  ChatHistoryRange range_;
  CalendarDate today_;
  CalendarDate yesterday_;
  std::vector<VisibleChatItem> run_;
};

}  // namespace vexel
