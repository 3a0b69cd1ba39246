// The simulated client's chat list and chat pane: rows, selection, the
// chat input, pasting and sending.
#include <algorithm>

#include "common/text.h"
#include "platform/sim/wechat.h"

namespace sim {
namespace {

constexpr int kRowHeight = 64;

// Reads four bytes, lowest first: 14 00 00 00 in hex gives 20. A read past the end gives 0. The
// top byte is widened to unsigned before the shift so that it cannot overflow a signed int.
std::uint32_t u32_at(const platform::Bytes& b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Paths of a CF_HDROP block (DROPFILES header, then wide names).
std::vector<std::string> dropped_files(const platform::Bytes& block) {
  std::vector<std::string> out;
  const std::uint32_t offset = u32_at(block, 0);
  // The header takes 20 bytes, so a smaller offset would point into it. A zero at byte 16 means
  // the names are not wide; such a block yields no paths.
  if (offset < 20 || offset >= block.size() || u32_at(block, 16) == 0) return out;
  std::size_t at = offset;
  while (at + 1 < block.size()) {
    platform::Bytes name;
    // Characters are two bytes, so a name ends only where both bytes of a pair are zero; one zero
    // byte is normal in Latin text.
    while (at + 1 < block.size() && (block[at] != 0 || block[at + 1] != 0)) {
      name.push_back(block[at]);
      name.push_back(block[at + 1]);
      at += 2;
    }
    at += 2;
    // An empty name is the second terminator in a row, which ends the list.
    if (name.empty()) break;
    name.push_back(0);
    name.push_back(0);
    out.push_back(platform::text_from_unicode_bytes(name));
  }
  return out;
}

// Cuts after the last slash of either kind: "C:\docs\a.txt" gives "a.txt", and a path without a
// slash comes back whole.
std::string file_name(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

// --- Rows ---

int WeChat::new_chat(const std::string& name) {
  // Tested before the new chat is added, or it would find itself. Chats whose row was removed
  // still count, so a name added again starts with no messages. The returned index is the chat's
  // id in rows, windows and Sent, so entries in chats_ must keep their places.
  const bool first = std::none_of(chats_.begin(), chats_.end(), [&](const Chat& c) { return c.name == name; });
  auto it = scenario_.messages.find(name);
  auto messages = first && it != scenario_.messages.end() ? std::make_shared<MessageList>(it->second)
                                                          : std::make_shared<MessageList>();
  chats_.push_back({name, std::move(messages)});
  return static_cast<int>(chats_.size()) - 1;
}

void WeChat::build_session_list(Node& pane) {
  const Rect r = pane.rect;
  Node& list = pane.add(ControlType::List, "会话", "session_list", "mmui::XTableView")
                   .at({r.left, r.top + 60, r.right, r.bottom});
  session_list_ = list.weak_from_this();
  // Nodes go in by row order, so a row's index is also its child index in the list. They get their
  // places from layout_rows() afterwards.
  for (std::size_t i = 0; i < rows_.size(); ++i) add_row_node(list, i, rows_[i]);
  layout_rows();
}

// The row must already be in rows_ at this index. The handlers look the row up by its node at the
// time of the event, because adding, moving or removing rows shifts the indexes.
Node& WeChat::add_row_node(Node& list, std::size_t index, Row& row) {
  Node& node = list.insert(index, ControlType::ListItem, row.text, "session_item_" + row.name,
                           "mmui::ChatSessionCell")
                   .selectable_item(row.selected);
  // A click also moves the focus to the chat input; a Select below opens the chat without doing
  // so.
  node.on_click = [this](Node& n) {
    if (int i = row_of_node(n); i >= 0) select_row(i, true);
  };
  node.on_select = [this](Node& n) {
    if (int i = row_of_node(n); i >= 0) select_row(i, false);
  };
  node.on_double_click = [this](Node& n) {
    // The chat id is captured, not the row index, so the reaction still means the same chat if
    // rows have changed by then.
    if (int i = row_of_node(n); i >= 0) react([this, chat = rows_[i].chat] { open_chat_window(chat); });
  };
  row.node = node.weak_from_this();
  contacts_.fault_approved_chat_row(node, row.name);
  return node;
}

// Stacks the rows by index from the list's top: with a top of 100 they start at 100, 164 and 228.
// It has to run after each change of order or count, and rows may extend below the list's bottom.
void WeChat::layout_rows() {
  auto list = session_list_.lock();
  if (!list) return;
  int top = list->rect.top;
  for (auto& row : rows_) {
    if (auto node = row.node.lock()) node->rect = {list->rect.left, top, list->rect.right, top + kRowHeight};
    top += kRowHeight;
  }
}

// Occurrences count from 0: with rows A, B, A, the pair ("A", 1) gives index 2. Returns -1 when
// there are too few.
int WeChat::find_row(const std::string& name, int occurrence) const {
  int seen = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].name != name) continue;
    if (seen++ == occurrence) return static_cast<int>(i);
  }
  return -1;
}

// An expired node locks to null and so matches nothing; -1 means that the node no longer belongs
// to a row.
int WeChat::row_of_node(const Node& node) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].node.lock().get() == &node) return static_cast<int>(i);
  }
  return -1;
}

int WeChat::row_of_chat(int chat) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].chat == chat) return static_cast<int>(i);
  }
  return -1;
}

// The inverse of find_row(): counts the rows of the same name above this one. The index must be
// that of an existing row.
int WeChat::occurrence_of(int index) const {
  int count = 0;
  for (int i = 0; i < index; ++i) {
    if (rows_[i].name == rows_[index].name) ++count;
  }
  return count;
}

// The text is what the node shows as its name; the row's own name stays, so lookups by name still
// work. add_message() calls this with the desktop's lock already held, so that lock must allow
// re-entry.
bool WeChat::set_row_text(const std::string& name, int occurrence, const std::string& text) {
  auto guard = desktop_.lock();
  const int i = find_row(name, occurrence);
  if (i < 0) return false;
  rows_[i].text = text;
  if (auto node = rows_[i].node.lock()) node->name = text;
  return true;
}

void WeChat::add_row(const std::string& name, const std::string& text, int index) {
  auto guard = desktop_.lock();
  // A negative index means the top and one past the end means the end: with three rows, -1 becomes
  // 0 and 9 becomes 3.
  const std::size_t at = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(index, 0)), 0, rows_.size());
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), Row{new_chat(name), name, text, false, {}});
  // Without a list the row exists only in rows_, and build_session_list() makes its node later.
  if (auto list = session_list_.lock()) add_row_node(*list, at, rows_[at]);
  layout_rows();
}

// Only the row goes. Its chat keeps its messages and id, and an open pane is left alone.
bool WeChat::remove_row(const std::string& name, int occurrence) {
  auto guard = desktop_.lock();
  const int i = find_row(name, occurrence);
  if (i < 0) return false;
  if (auto node = rows_[i].node.lock()) node->remove();
  rows_.erase(rows_.begin() + i);
  layout_rows();
  return true;
}

bool WeChat::add_message(const std::string& chat, const std::string& item, const std::string& text) {
  auto guard = desktop_.lock();
  // The first chat is the first one created, not the topmost row.
  auto it = std::find_if(chats_.begin(), chats_.end(), [&](const Chat& c) { return c.name == chat; });
  if (it == chats_.end()) return false;
  const int index = static_cast<int>(it - chats_.begin());
  it->messages->append({item, text});
  // The row's occurrence is worked out afresh, since after a move the first chat's row may stand
  // below a namesake. A chat without a row still gets the message.
  if (const int row = row_of_chat(index); row >= 0) set_row_text(chat, occurrence_of(row), chat + " " + text);
  return true;
}

// The target is the row's index after the move: moving A in A, B, C to 2 gives B, C, A. Larger
// targets mean the last place and negative ones the first.
bool WeChat::move_row(const std::string& name, int occurrence, int to) {
  auto guard = desktop_.lock();
  const int from = find_row(name, occurrence);
  if (from < 0) return false;
  const std::size_t target = std::min<std::size_t>(static_cast<std::size_t>(std::max(to, 0)), rows_.size() - 1);
  // The copy keeps the link to the node, so the same node moves along and its handlers still find
  // the row.
  Row row = rows_[from];
  rows_.erase(rows_.begin() + from);
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(target), row);
  if (auto list = session_list_.lock()) list->move_child(static_cast<std::size_t>(from), target);
  layout_rows();
  return true;
}

// Clears the selection everywhere before setting it, so one row at most is selected. The event is
// recorded only when the row was not selected before, but the chat is opened either way, which
// brings back a pane that was closed meanwhile.
void WeChat::select_row(int index, bool focus_input) {
  Row& row = rows_[index];
  const bool changed = !row.selected;
  for (auto& other : rows_) {
    other.selected = false;
    if (auto node = other.node.lock()) node->selected = false;
  }
  row.selected = true;
  if (auto node = row.node.lock()) node->selected = true;
  if (changed) {
    jsonx::ordered_json members;
    members["chat"] = row.name;
    members["occurrence"] = occurrence_of(index);
    record("selected", members);
  }
  // The reaction gets the id by value, because the row reference may not outlive a change to
  // rows_.
  const int chat = row.chat;
  react([this, chat, focus_input] {
    open_chat_pane(chat);
    // The input is looked up only after open_chat_pane(), which may have just created it.
    if (focus_input) {
      if (auto input = chat_input_.lock()) desktop_.focus_node(*input);
    }
  });
}

// --- Chat pane ---

void WeChat::open_chat_pane(int chat) {
  auto pane = chat_pane_.lock();
  if (!pane) return;
  // Opening the chat that is already shown changes nothing (the draft stays).
  if (open_chat_ == chat && chat_input_.lock() && chat_input_.lock()->alive()) return;
  pane->clear_children();
  open_chat_ = chat;
  const Rect r = pane->rect;
  // A click on the title closes the group panel, as a click beside it does.
  pane->add(ControlType::Text, chats_[chat].name, scenario_.chat_title_id, "mmui::XTextView")
      .at({r.left + 20, r.top, r.left + 400, r.top + 30})
      .on_click = [this](Node&) { search_.close_group_panel(); };
  const char* info_name = group_invite_.faults.unnamed_info_button ? "" : "聊天信息";
  Node& info = pane->add(ControlType::Button, info_name, "", "mmui::XButton").at({r.right - 50, r.top, r.right - 20, r.top + 30});
  // The handler owns a copy of the name, so it does not depend on chats_ staying in place in
  // memory.
  info.on_click = [this, name = chats_[chat].name](Node&) { search_.open_group_panel(name); };
  Node& list = pane->add(ControlType::List, "消息", "chat_message_list", "mmui::RecyclerListView")
                   .at({r.left, r.top + 35, r.right, r.bottom - 160});
  // The list is given the chat's shared message model, so later appends to it need no rebuilding
  // of the pane.
  MessageListView::show(chats_[chat].messages, list, scenario_.wheel_scroll_pixels);
  Node& input = pane->add(ControlType::Edit, "", scenario_.chat_input_id, scenario_.chat_input_class)
                    .at({r.left + 10, r.bottom - 150, r.right - 10, r.bottom - 50});
  input.on_key = [this](Node& n, const KeyPress& press) { return chat_input_key(n, press); };
  chat_input_ = input.weak_from_this();
  // Files pasted but not sent belong to the old draft and are dropped with it.
  pending_files_.clear();
  Node& send = pane->add(ControlType::Button, "发送(S)", "", "mmui::XOutlineButton")
                   .at({r.right - 110, r.bottom - 45, r.right - 20, r.bottom - 15});
  send.on_click = [this](Node&) {
    if (auto in = chat_input_.lock()) send_from_input(*in);
  };
  contacts_.add_banner(*pane, chat);
}

// With no open chat set, opening the same chat again builds a fresh pane instead of returning
// early.
void WeChat::close_chat_pane() {
  if (auto pane = chat_pane_.lock()) pane->clear_children();
  open_chat_.reset();
}

bool WeChat::chat_input_key(Node& input, const KeyPress& press) {
  if (press.virtual_key == platform::vk::kReturn) {
    // By default plain Enter sends, while Ctrl+Enter and Shift+Enter add a line. With
    // ctrl_enter_sends, Enter sends only when Ctrl is down. Separate chat windows handle their
    // sending Enter first and pass the other keys here.
    const bool sends = scenario_.ctrl_enter_sends ? press.ctrl : !(press.ctrl || press.shift);
    if (sends) {
      send_from_input(input);
    } else {
      *input.value += "\n";
    }
    return true;
  }
  if (press.ctrl && press.virtual_key == 'V') {
    paste_into(input);
    return true;
  }
  return false;
}

// Files win over text when the clipboard offers both. They wait in pending_files_, adding up over
// several pastes, and leave the typed text untouched.
void WeChat::paste_into(Node& input) {
  auto& clipboard = desktop_.clipboard();
  if (clipboard.has(platform::clipboard_format::kHDrop)) {
    auto block = clipboard.formats().at(platform::clipboard_format::kHDrop);
    for (auto& path : dropped_files(block)) pending_files_.push_back(std::move(path));
    desktop_.clear_text_selection();
    return;
  }
  auto pasted = clipboard.text();
  if (!pasted) return;
  // Read before the selection is cleared: a wholly selected draft is replaced, otherwise the text
  // goes at the end.
  const bool replace = desktop_.whole_text_selected(input);
  *input.value = replace ? *pasted : *input.value + *pasted;
  desktop_.clear_text_selection();
}

void WeChat::send_from_input(Node& input) {
  if (open_chat_) send_into_chat(*open_chat_, input);
}

void WeChat::send_into_chat(int chat, Node& input) {
  const std::string message = *input.value;
  // Blank text with no files sends nothing and stays in the input.
  if (text::trim(message).empty() && pending_files_.empty()) return;
  const int index = row_of_chat(chat);
  // A chat whose row was removed can still be sent to and is recorded with occurrence 0.
  const int occurrence = index >= 0 ? occurrence_of(index) : 0;
  const std::string& name = chats_[chat].name;

  jsonx::ordered_json members;
  members["chat"] = name;
  members["occurrence"] = occurrence;
  std::vector<std::string> shown;
  // Files and text go out as one event but as separate messages: "C:\a.txt" with "hi" records one
  // "files_sent", then shows "[文件]a.txt" and "hi", and the row ends in "hi".
  if (!pending_files_.empty()) {
    members["files"] = pending_files_;
    members["text"] = message;
    record("files_sent", members);
    for (const auto& path : pending_files_) shown.push_back("[文件]" + file_name(path));
  } else {
    members["text"] = message;
    record("sent", members);
  }
  // Has to come before the pending files are cleared below.
  sent_.push_back({name, occurrence, message, pending_files_, chat});
  if (!text::trim(message).empty()) shown.push_back(message);

  for (const auto& item : shown) chats_[chat].messages->append({"text", item});
  // back() has an element here, because the check at the top lets through only files or text that
  // is not blank.
  if (index >= 0) set_row_text(name, occurrence, name + " " + shown.back());
  input.value = "";
  pending_files_.clear();
}

// --- Observations ---

std::vector<WeChat::Sent> WeChat::sent() {
  // The observations from here on sync the desktop first and then read under its lock, returning
  // copies where they return data.
  desktop_.sync();
  auto guard = desktop_.lock();
  return sent_;
}

std::vector<SessionRow> WeChat::rows() {
  desktop_.sync();
  auto guard = desktop_.lock();
  std::vector<SessionRow> out;
  for (const auto& row : rows_) out.push_back({row.name, row.text});
  return out;
}

int WeChat::chat_id_of(const std::string& name, int occurrence) {
  desktop_.sync();
  auto guard = desktop_.lock();
  const int index = find_row(name, occurrence);
  return index < 0 ? -1 : rows_[index].chat;
}

std::optional<std::pair<std::string, int>> WeChat::open_chat() {
  desktop_.sync();
  auto guard = desktop_.lock();
  // Without a main window there is no open chat to report, even if an id is still stored.
  if (!open_chat_ || !main_) return std::nullopt;
  const int index = row_of_chat(*open_chat_);
  return std::make_pair(chats_[*open_chat_].name, index >= 0 ? occurrence_of(index) : 0);
}

std::vector<std::string> WeChat::messages(const std::string& name, int occurrence) {
  desktop_.sync();
  auto guard = desktop_.lock();
  const int index = find_row(name, occurrence);
  if (index < 0) return {};
  return chats_[rows_[index].chat].messages->names();
}

std::string WeChat::input_text() {
  desktop_.sync();
  auto guard = desktop_.lock();
  auto input = chat_input_.lock();
  // A missing input and an empty one both give an empty string.
  return input && input->alive() && input->value ? *input->value : "";
}

Node* WeChat::row_node(const std::string& name, int occurrence) {
  desktop_.sync();
  auto guard = desktop_.lock();
  const int index = find_row(name, occurrence);
  if (index < 0) return nullptr;
  // The pointer does not keep the node alive; it is good only while the tree holds the node. It is
  // null also when the row has no node.
  return rows_[index].node.lock().get();
}

}  // namespace sim
