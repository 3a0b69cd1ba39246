#pragma once
// Sending to a contact or group found by its exact name in WeChat's search:
// never to a guessed target.
#include <string>

#include "vexel/client.h"

namespace agent {

// Pause after the click on the search result, while WeChat opens the chat.
inline constexpr double EXACT_RESULT_OPEN_SECONDS = 0.9;

// Searches WeChat for `target` and requires exactly one result under the
// heading of `target_type` ("群聊" for "group", "联系人" otherwise) whose
// name, trimmed, equals `target`; otherwise throws std::runtime_error
// "exact <type> match required; found <n> exact result(s) for '<target>'"
// and sends nothing. Clicks that result, waits for the chat and sends
// `message` into it; throws std::runtime_error, with nothing typed, when
// the window does not show that the result's chat opened
// (vexel::OpenedChatCheck). True only when the send was confirmed.
bool send_to_exact_search_result(vexel::WeChatClient& wx, const std::string& target, const std::string& message,
                                 const std::string& target_type);

}  // namespace agent
