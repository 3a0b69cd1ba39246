#include "vexel/features/chat/opened_chat_check.h"

namespace vexel {

OpenedChatCheck::OpenedChatCheck(const uia::Element& root, std::string target, const SearchResult& result)
    : target_(std::move(target)), result_name_(result.name), result_auto_id_(result.auto_id) {
  ShownChat shown = read_shown_chat(root);
  list_ = std::move(shown.list);
  before_ = std::move(shown.selection);
  if (before_.has_selected()) {
    named_before_ = row_names_result(before_.selected_id);
  } else if (shown.title) {
    named_before_ = names_result(*shown.title);
  }
}

bool OpenedChatCheck::names_result(std::string_view chat) const {
  return is_chat_of_result(chat, target_, result_name_, result_auto_id_);
}

bool OpenedChatCheck::row_names_result(const std::string& automation_id) const {
  const auto chat = chat_of_row_id(automation_id);
  return chat && names_result(*chat);
}

std::optional<std::string> OpenedChatCheck::failure(const uia::Element& root) const {
  const ChatListSelection after = before_.readable ? read_chat_list_selection(list_) : ChatListSelection{};
  return after.has_selected() ? failure_by_selection(root, after) : failure_by_title(root);
}

std::optional<std::string> OpenedChatCheck::failure_by_selection(const uia::Element& root,
                                                                 const ChatListSelection& after) const {
  const bool unchanged = after.selected_runtime_id == before_.selected_runtime_id;
  if (!row_names_result(after.selected_id)) {
    return (unchanged ? "the chat selected before is still selected: " : "another chat is selected: ") +
           after.selected_id;
  }
  return unchanged ? failure_if_unchanged(root) : std::nullopt;
}

std::optional<std::string> OpenedChatCheck::failure_by_title(const uia::Element& root) const {
  const std::optional<std::string> title = read_open_chat_title(root);
  if (!title) return "no chat row reads as selected and no open chat's title was found";
  if (!names_result(*title)) return "the chat open is '" + *title + "'";
  return named_before_ ? failure_if_unchanged(root) : std::nullopt;
}

std::optional<std::string> OpenedChatCheck::failure_if_unchanged(const uia::Element& root) const {
  if (!find_search_popup(root, 0.0)) return std::nullopt;
  return "a chat of that name was open before and the search popup is still open: the click changed nothing";
}

}  // namespace vexel
