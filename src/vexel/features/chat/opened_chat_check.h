#pragma once
// Whether a click on a search result opened the result's chat. A click that
// opens nothing leaves the chat open before in front, and a text typed next
// would go there.
//
// After the click, the row the chat list shows selected must bear the
// result's chat's name. Where no row reads as selected (a UI Automation
// client without patterns offers no selection state, and a row may have
// gone meanwhile), the open chat's title must name the result's chat; no
// title found, nothing tells which chat is open and the check fails. When a
// chat of the result's name was open before the click (the same row still
// selected, or the title naming it already), neither can show a change: it
// may be another chat of that name, a stranger's greeting beside a
// friend's chat. Then the search popup must have closed too: WeChat closes
// it when a result opens its chat.
#include <optional>
#include <string>
#include <string_view>

#include "platform/uia.h"
#include "vexel/features/chat/chat_lookups.h"
#include "vexel/features/chat/search_results.h"

namespace vexel {

class OpenedChatCheck {
 public:
  // Reads, before the click on `result`, what the check compares with.
  OpenedChatCheck(const uia::Element& root, std::string target, const SearchResult& result);

  // After the click: absent when the chat open is the result's, otherwise
  // what shows that it is not, or that nothing tells.
  std::optional<std::string> failure(const uia::Element& root) const;

 private:
  bool names_result(std::string_view chat) const;
  bool row_names_result(const std::string& automation_id) const;
  std::optional<std::string> failure_by_selection(const uia::Element& root, const ChatListSelection& after) const;
  std::optional<std::string> failure_by_title(const uia::Element& root) const;
  std::optional<std::string> failure_if_unchanged(const uia::Element& root) const;

  std::string target_;
  std::string result_name_;
  std::string result_auto_id_;
  uia::Element list_;
  ChatListSelection before_;
  // The chat open before bore the result's chat's name.
  bool named_before_ = false;
};

}  // namespace vexel
