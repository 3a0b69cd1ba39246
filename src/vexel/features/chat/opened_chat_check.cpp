#include "vexel/features/chat/opened_chat_check.h"

namespace vexel {

OpenedChatCheck::OpenedChatCheck(const uia::Element& root, std::string target, const SearchResult& result)
    : target_(std::move(target)),
      result_name_(result.name),
      result_auto_id_(result.auto_id),
      list_(find_chat_list(root)),
      before_(read_chat_list_selection(list_)) {
  // What shows now: no wait for a title that may not be there yet.
  if (!before_.readable) title_before_ = read_open_chat_title(root, 0.0);
}

bool OpenedChatCheck::names_result(std::string_view chat) const {
  return is_chat_of_result(chat, target_, result_name_, result_auto_id_);
}

std::optional<std::string> OpenedChatCheck::failure(const uia::Element& root) const {
  return before_.readable ? failure_by_selection(root) : failure_by_title(root);
}

std::optional<std::string> OpenedChatCheck::failure_by_selection(const uia::Element& root) const {
  if (!before_.has_selected()) return std::nullopt;
  const ChatListSelection after = read_chat_list_selection(list_);
  if (after.selected_runtime_id != before_.selected_runtime_id) return std::nullopt;
  const auto chat = chat_of_row_id(before_.selected_id);
  if (!chat || !names_result(*chat)) return "the chat selected before is still selected: " + before_.selected_id;
  return failure_if_unchanged(root);
}

std::optional<std::string> OpenedChatCheck::failure_by_title(const uia::Element& root) const {
  const std::optional<std::string> title = read_open_chat_title(root);
  if (!title) return "the chat list shows no selection and no open chat's title was found";
  if (!names_result(*title)) return "the chat open is '" + *title + "'";
  if (title_before_ && names_result(*title_before_)) return failure_if_unchanged(root);
  return std::nullopt;
}

std::optional<std::string> OpenedChatCheck::failure_if_unchanged(const uia::Element& root) const {
  if (!find_search_popup(root, 0.0)) return std::nullopt;
  return "a chat of that name was open before and the search popup is still open: the click changed nothing";
}

}  // namespace vexel
