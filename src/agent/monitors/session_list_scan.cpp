#include "agent/monitors/session_list_scan.h"

#include "vexel/client.h"

namespace agent {

void scan_session_rows(const std::function<void(const SessionRowRef& row)>& visit) {
  vexel::WeChatClient wx;
  auto scope = wx.scope();
  const uia::Element list = find_session_list(wx.window().uia()->root(), SESSION_LIST_SCAN_SECONDS);
  if (!list) return;
  for (const SessionRowRef& row : list_session_rows(list)) visit(row);
}

}  // namespace agent
