// The simulated client's search popup and group detail panel.
#include "platform/sim/wechat_search.h"

#include <algorithm>

#include "common/text.h"
#include "platform/sim/wechat.h"

namespace sim {
namespace {

constexpr int kPopupRowHeight = 40;
constexpr int kPopupWidth = 360;
constexpr const char* kTableCell = "mmui::XTableCell";
constexpr const char* kResultCell = "mmui::SearchContentCellView";

std::string text_member(const jsonx::json& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

Node* WeChatSearch::main_root() const {
  Window* w = wechat_.desktop_.window(wechat_.main_);
  return w ? w->root.get() : nullptr;
}

void WeChatSearch::attach_box(Node& box) {
  close_popup();
  box_ = box.weak_from_this();
  box.value = "";
  box.focusable = true;
  box.on_text_changed = [this](Node& edit) {
    const std::string keyword = edit.value.value_or("");
    if (text::trim(keyword).empty()) {
      skipping_ = false;
      close_popup();
      return;
    }
    wechat_.react([this, keyword] { show_popup(keyword); });
  };
  box.on_key = [this](Node& edit, const KeyPress& press) {
    if (press.virtual_key != platform::vk::kEscape) return false;
    edit.value = "";
    skipping_ = false;
    close_popup();
    return true;
  };
}

bool WeChatSearch::popup_open() const {
  auto popup = popup_.lock();
  return popup && popup->alive();
}

void WeChatSearch::close_popup() {
  if (auto popup = popup_.lock(); popup && popup->alive()) popup->remove();
  popup_.reset();
}

std::vector<WeChatSearch::Row> WeChatSearch::rows_for(const std::string& keyword) const {
  std::vector<Row> rows;
  const auto& scenario = wechat_.scenario_;
  if (auto it = scenario.search.find(keyword); it != scenario.search.end() && it->is_array()) {
    for (const auto& spec : *it) {
      if (!spec.is_object()) continue;
      if (spec.contains("heading")) {
        rows.push_back({Row::Kind::Heading, text_member(spec, "heading"), ""});
      } else if (spec.contains("cell")) {
        const std::string cell = text_member(spec, "cell");
        const std::string chat = text_member(spec, "chat");
        rows.push_back({Row::Kind::Cell, cell, chat.empty() ? cell : chat});
      } else if (spec.contains("function")) {
        rows.push_back({Row::Kind::Function, text_member(spec, "function"), ""});
      } else if (spec.contains("web")) {
        rows.push_back({Row::Kind::Web, text_member(spec, "web"), ""});
      } else if (spec.contains("view_all")) {
        rows.push_back({Row::Kind::ViewAll, text_member(spec, "view_all"), ""});
      }
    }
    return rows;
  }

  std::vector<Row> contacts;
  for (const auto& c : scenario.contacts) {
    if (text::contains(c.name, keyword) || (!c.remark.empty() && text::contains(c.remark, keyword))) {
      contacts.push_back({Row::Kind::Cell, c.remark.empty() ? c.name : c.remark, c.name});
    }
  }
  std::vector<Row> groups;
  for (const auto& g : scenario.groups) {
    if (text::contains(g.name, keyword)) groups.push_back({Row::Kind::Cell, g.name, g.name});
  }
  if (!contacts.empty()) {
    rows.push_back({Row::Kind::Heading, "联系人", ""});
    rows.insert(rows.end(), contacts.begin(), contacts.end());
  }
  if (!groups.empty()) {
    rows.push_back({Row::Kind::Heading, "群聊", ""});
    rows.insert(rows.end(), groups.begin(), groups.end());
  }
  rows.push_back({Row::Kind::Heading, "搜索网络结果", ""});
  rows.push_back({Row::Kind::Web, "搜索 " + keyword, ""});
  return rows;
}

void WeChatSearch::show_popup(const std::string& keyword) {
  auto box = box_.lock();
  Node* root = main_root();
  // The keyword typed so far may have changed or gone since the reaction
  // was scheduled.
  if (!box || !box->alive() || !root || box->value.value_or("") != keyword) return;
  const bool was_open = popup_open();
  close_popup();
  if (faults.no_popup) return;
  // A skipped search stays without a popup until its box is emptied.
  if (skipping_) return;
  if (!was_open && faults.popups_to_skip > 0) {
    --faults.popups_to_skip;
    skipping_ = true;
    return;
  }

  const std::vector<Row> rows = rows_for(keyword);
  const int left = box->rect.left;
  const int top = box->rect.bottom + 5;
  const int height = kPopupRowHeight * static_cast<int>(rows.size());
  Node& popup = root->add(ControlType::Window, "", "", "mmui::SearchContentPopover")
                    .at({left, top, left + kPopupWidth, top + height});
  Node& list = popup.add(ControlType::List, "", "search_list", "mmui::XTableView").at(popup.rect);
  int y = top;
  int function_index = 0;
  for (const auto& row : rows) {
    Node* node = nullptr;
    switch (row.kind) {
      case Row::Kind::Heading:
      case Row::Kind::Web:
      case Row::Kind::ViewAll:
        node = &list.add(ControlType::ListItem, row.text, "", kTableCell);
        break;
      case Row::Kind::Function:
        node = &list.add(ControlType::ListItem, row.text, "search_item_function_" + std::to_string(function_index++),
                         "mmui::SearchFunctionCellView");
        break;
      case Row::Kind::Cell: {
        node = &list.add(ControlType::ListItem, row.text, "search_item_" + row.chat, kResultCell);
        const std::string chat = row.chat;
        node->on_click = [this, chat](Node&) {
          if (faults.ignored_result_clicks > 0) {
            --faults.ignored_result_clicks;
            return;
          }
          open_result(chat);
        };
        break;
      }
    }
    node->at({left, y, left + kPopupWidth, y + kPopupRowHeight});
    y += kPopupRowHeight;
  }
  popup_ = popup.weak_from_this();
  if (!was_open) ++popups_opened_;
}

void WeChatSearch::open_result(const std::string& chat) {
  close_popup();
  close_group_panel();
  if (auto box = box_.lock()) box->value = "";
  int index = wechat_.find_row(chat, 0);
  if (index < 0) {
    // A chat without a row gets one at the top, as the client does.
    wechat_.add_row(chat, chat, 0);
    index = 0;
  }
  jsonx::ordered_json members;
  members["chat"] = chat;
  wechat_.record("opened", members);
  wechat_.select_row(index, true);
}

// --- Group detail panel (wechat_group_panel.cpp) ---

void WeChatSearch::open_group_panel(const std::string& group) { wechat_.group_panel_.open(group); }

void WeChatSearch::close_group_panel() { wechat_.group_panel_.close(); }

bool WeChatSearch::group_panel_open() const { return wechat_.group_panel_.is_open(); }

}  // namespace sim
