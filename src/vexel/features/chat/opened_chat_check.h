#pragma once
// Whether a click on a search result opened the result's chat. A click that
// opens nothing leaves the chat open before in front, and a text typed next
// would go there.
//
// Where the chat list shows which row is selected, a click after which the
// same row is still selected failed, unless that row bears the result's
// chat's name. Where it shows no selection (a UI Automation client without
// patterns), the open chat's title must name the result's chat; no title
// found, nothing tells which chat is open and the check fails. When a chat
// of the result's name was open before the click, neither can show a
// change (it may be another chat of that name: a stranger's greeting beside
// a friend's chat), so the search popup must have closed too: WeChat closes
// it when a result opens its chat.
#include <optional>
#include <string>
#include <vector>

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
  std::optional<std::string> failure_by_selection(const uia::Element& root) const;
  std::optional<std::string> failure_by_title(const uia::Element& root) const;
  std::optional<std::string> failure_if_unchanged(const uia::Element& root) const;

  std::string target_;
  std::string result_name_;
  std::string result_auto_id_;
  uia::Element list_;
  ChatListSelection before_;
  std::optional<std::string> title_before_;
};

}  // namespace vexel
