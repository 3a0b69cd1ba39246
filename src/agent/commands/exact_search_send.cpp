#include "agent/commands/exact_search_send.h"

#include <stdexcept>
#include <vector>

#include "agent/commands/send_text_request.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "vexel/features/chat/opened_chat_check.h"
#include "vexel/features/chat/search_results.h"

namespace agent {

bool send_to_exact_search_result(vexel::WeChatClient& wx, const std::string& target, const std::string& message,
                                 const std::string& target_type) {
  const std::string_view heading =
      target_type == TARGET_TYPE_GROUP ? vexel::GROUP_CHATS : vexel::GROUP_CONTACTS;
  vexel::ChatWindow& chat = wx.chat_window();
  const vexel::SearchResults results = chat.search(target);

  std::vector<const vexel::SearchResult*> matches;
  for (const vexel::SearchResult& result : results.at(heading)) {
    if (text::trim(result.name) == target) matches.push_back(&result);
  }
  if (matches.size() != 1) {
    throw std::runtime_error("exact " + target_type + " match required; found " + std::to_string(matches.size()) +
                             " exact result(s) for '" + target + "'");
  }

  const uia::Element root = wx.window().uia()->root();
  const vexel::OpenedChatCheck check(root, target, *matches.front());
  const uia::Element& row = matches.front()->ctrl;
  try {
    row.click(false);
  } catch (const std::exception&) {
    row.click(true);
  }
  platform::clock().sleep(EXACT_RESULT_OPEN_SECONDS);
  if (const auto failure = check.failure(root)) {
    throw std::runtime_error("the search result for '" + target + "' did not open its chat: " + *failure +
                             "; nothing was typed");
  }
  return chat.send_message(message);
}

}  // namespace agent
