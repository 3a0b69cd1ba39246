#pragma once
// The simulated client's global search and a group's detail panel.
//
// Typing into the main search box opens the search popup (a Window below
// the main window's root) listing rows under headings: contacts whose name
// or remark contains the keyword under "联系人" (a cell shows the remark
// when there is one), groups whose name contains it under "群聊", then a
// web-search row under "搜索网络结果". A scenario's `search` member maps a
// keyword to explicit rows instead:
//   {"heading": "最常使用"}          a heading row
//   {"cell": "Tom", "chat": "Tom"}  a result cell; `chat` (default: the
//                                   cell text) is the chat it opens
//   {"function": "朋友圈"}           a function row
//   {"web": "搜一搜 Tom"}            a web-search row
//   {"view_all": "查看全部(8)"}       a view-all row
// A click on a result cell opens its chat (its first row, or a new row at
// the top) and records "opened"; Esc in the box closes the popup.
//
// The group detail panel ("聊天信息" in a group's chat) holds its own
// member search box ("搜索") and the member grid (wechat_group_invite.h).
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/node.h"

namespace sim {

class WeChat;

// Faults of the search, set by tests.
struct SearchFaults {
  // Typing never opens the popup.
  bool no_popup = false;
  // The next this-many searches open no popup.
  int popups_to_skip = 0;
  // The next this-many clicks on result cells reach them but open nothing.
  int ignored_result_clicks = 0;
};

class WeChatSearch {
 public:
  explicit WeChatSearch(WeChat& wechat) : wechat_(wechat) {}

  // Wires a search box of the main window (it is built again with each tab).
  void attach_box(Node& box);
  void close_popup();
  bool popup_open() const;
  // Times the popup opened where none was open (one per search; typing on
  // only updates it), for tests.
  int popups_opened() const { return popups_opened_; }

  // The detail panel of the open group chat (WeChatGroupPanel); closed by
  // Esc in its search box or another chat.
  void open_group_panel(const std::string& group);
  void close_group_panel();
  bool group_panel_open() const;

  SearchFaults faults;

 private:
  struct Row {
    enum class Kind { Heading, Cell, Function, Web, ViewAll };
    Kind kind;
    std::string text;
    std::string chat;  // cells: the chat it opens
  };

  std::vector<Row> rows_for(const std::string& keyword) const;
  void show_popup(const std::string& keyword);
  void open_result(const std::string& chat);
  friend class WeChatGroupPanel;
  Node* main_root() const;

  WeChat& wechat_;
  std::weak_ptr<Node> box_;
  std::weak_ptr<Node> popup_;
  int popups_opened_ = 0;
  bool skipping_ = false;
};

}  // namespace sim
