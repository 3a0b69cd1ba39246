#include "agent/commands/send_text.h"

#include <stdexcept>
#include <string>

#include "agent/commands/exact_search_send.h"
#include "agent/commands/send_text_request.h"
#include "agent/commands/session_row.h"
#include "agent/console.h"
#include "vexel/client.h"

namespace agent {

namespace {

void send_to_each_destination(vexel::WeChatClient& wx, const SendTextRequest& request) {
  const std::size_t total = request.targets.size();
  for (std::size_t i = 0; i < total; ++i) {
    const std::string& destination = request.targets[i];
    print_line("Batch send: " + std::to_string(i + 1) + "/" + std::to_string(total) + " locating '" +
               destination + "'");
    if (!send_to_exact_search_result(wx, destination, request.message, request.target_type)) {
      throw std::runtime_error("vexel did not confirm that the message was sent to " + destination);
    }
  }
}

void send_into_session_row(vexel::WeChatClient& wx, const SendTextRequest& request) {
  print_line("Session send: locating '" + request.target + "'");
  const uia::Element root = wx.window().uia()->root();
  const uia::Element list = require_session_list(root);
  const uia::Element row = find_session_row(list, request.session_automation_id, request.session_occurrence);
  if (!row) throw std::runtime_error("session not found: " + request.target);
  if (const auto why = unverifiable_row_selection(list, row)) {
    throw std::runtime_error("cannot verify session selection: " + *why);
  }

  request_row_selection(row);
  print_line("Session send: selection requested; verifying");
  const RowSelection selection = verify_row_selection(root, list, row, SESSION_SEND_SETTLE_SECONDS);
  if (selection.unreadable) {
    throw std::runtime_error("cannot verify session selection: " + *selection.unreadable);
  }
  if (!selection.selected) throw std::runtime_error("session did not become selected: " + request.target);

  print_line("Session send: selection verified");
  const bool confirmed = wx.chat_window().send_message(request.message);
  print_line(std::string("Session send: vexel confirmation=") + (confirmed ? "True" : "False"));
  if (!confirmed) throw std::runtime_error("vexel did not confirm that the message was sent");
}

}  // namespace

jsonx::json run_send_text(const jsonx::json& payload) {
  const SendTextRequest request = parse_send_text_request(payload);
  vexel::WeChatClient wx;
  auto scope = wx.scope();
  if (request.target_type == TARGET_TYPE_SESSION) {
    send_into_session_row(wx, request);
  } else {
    send_to_each_destination(wx, request);
  }
  return send_text_result(request);
}

}  // namespace agent
