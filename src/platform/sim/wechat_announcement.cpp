/*
 * Runs the announcement window as a small state machine on one simulated window: a read-only view
 * or the editor, then a confirmation dialog on top of the editor. The view leads to
 * start_editing(), Ctrl+V to paste(), the finish button to ask_to_publish(), and publish() writes
 * the text back into the scenario's group, records it and closes. Node handlers carry this flow
 * and share group_, field_, dialog_ and pasted_html_. The nodes belong to the window's tree, so
 * they are held weakly or looked up again through the handle.
 */
#include "platform/sim/wechat_announcement.h"

#include <cstdlib>

#include "platform/sim/wechat.h"

namespace sim {
namespace {

constexpr Rect kWindowRect{500, 150, 1100, 750};

// Chords with Ctrl or Alt do not count as the plain key.
bool is_key(const KeyPress& press, std::uint8_t key) {
  return press.virtual_key == key && !press.ctrl && !press.alt;
}

bool activates(const KeyPress& press) {
  return is_key(press, platform::vk::kReturn) || is_key(press, platform::vk::kSpace);
}

// Reads the decimal number after the field's colon; "StartFragment:0000000141" gives 141. npos
// stands for a missing field, since 0 is a readable offset.
std::size_t header_number(const std::string& data, const std::string& field) {
  const auto at = data.find(field + ":");
  if (at == std::string::npos) return std::string::npos;
  return static_cast<std::size_t>(std::strtoul(data.c_str() + at + field.size() + 1, nullptr, 10));
}

// The fragment of "HTML Format" clipboard data, without the line feeds
// that wrap it; absent when the header does not hold.
std::optional<std::string> html_fragment(const platform::Bytes& bytes) {
  // The header's offsets count bytes from the start of the block, so the whole block is kept,
  // header included.
  const std::string data(bytes.begin(), bytes.end());
  const std::size_t start = header_number(data, "StartFragment");
  const std::size_t end = header_number(data, "EndFragment");
  // With start <= end <= size, the substr below cannot throw or run past the data.
  if (start == std::string::npos || end == std::string::npos || start > end || end > data.size()) {
    return std::nullopt;
  }
  std::string fragment = data.substr(start, end - start);
  // At most one line feed goes from each end. A fragment of just "\n" is empty after the first
  // step, which is why emptiness is tested again before back().
  if (!fragment.empty() && fragment.front() == '\n') fragment.erase(0, 1);
  if (!fragment.empty() && fragment.back() == '\n') fragment.pop_back();
  return fragment;
}

}  // namespace

// Looks the window up by handle on each call, so a window that is gone yields null instead of a
// stale pointer.
Node* WeChatAnnouncement::root() {
  Window* w = wechat_.desktop_.window(window_);
  return w ? w->root.get() : nullptr;
}

// The previous window closes first, so it is gone even when the group is unknown or the client is
// not running.
void WeChatAnnouncement::open(const std::string& group) {
  close();
  const Group* g = nullptr;
  for (const auto& candidate : wechat_.scenario_.groups) {
    if (candidate.name == group) g = &candidate;
  }
  if (!g || !wechat_.running_ || faults.no_window) return;
  group_ = group;
  // HTML pasted in an earlier window must not be recorded with this group's text.
  pasted_html_.reset();
  tabs_.clear();

  WindowSpec spec;
  spec.pid = wechat_.pid_;
  spec.class_name = "Qt51514QWindowIcon";
  spec.title = "群公告";
  spec.rect = kWindowRect;
  spec.root_class = "mmui::AnnouncementWindow";
  Window& window = wechat_.desktop_.create_window(spec);
  window_ = window.handle;
  Node& top = *window.root;
  top.on_key = [this](Node&, const KeyPress& press) {
    if (!is_key(press, platform::vk::kTab)) return false;
    return tabs_.advance(wechat_.desktop_, wechat_.desktop_.focused_node());
  };
  top.add(ControlType::Text, "群公告 - " + group, "", "mmui::XTextView").at({520, 160, 900, 190});
  // An empty announcement has nothing to show read-only, so the editor is built at once.
  if (g->announcement.empty()) {
    start_editing("");
  } else {
    top.add(ControlType::Document, g->announcement, "", "mmui::XTextView").at({520, 220, 1080, 650});
    top.children().back()->focusable = false;
    Node& edit = top.add(ControlType::Button, "编辑群公告", "", "mmui::XButton").at({960, 670, 1080, 710});
    // The handlers outlive this call, so they capture a copy of the text and not the pointer g.
    const std::string content = g->announcement;
    edit.on_key = [this, content](Node&, const KeyPress& press) {
      if (!activates(press)) return false;
      start_editing(content);
      return true;
    };
    edit.on_click = [this, content](Node&) { start_editing(content); };
    tabs_.add(edit);
  }
  wechat_.desktop_.activate_window(window_);
}

void WeChatAnnouncement::close() {
  if (window_) wechat_.desktop_.destroy_window(window_);
  window_ = 0;
  tabs_.clear();
}

void WeChatAnnouncement::start_editing(const std::string& content) {
  Node* top = root();
  if (!top) return;
  // The read-only view gives way to the editor.
  for (auto& child : std::vector<std::shared_ptr<Node>>(top->children())) {
    // The loop walks a copy of the child list because remove() changes the original. The title
    // stays.
    if (child->type == ControlType::Document || child->name == "编辑群公告") child->remove();
  }
  // The old stop was the edit button just removed; the field and the finish button become the new
  // stops, in that order.
  tabs_.clear();
  Node& field = top->add(ControlType::Edit, "", "xeditorInputId", "mmui::XTextEdit").at({520, 220, 1080, 650});
  field.value = content;
  field.on_key = [this](Node& f, const KeyPress& press) {
    if (!(press.ctrl && press.virtual_key == 'V')) return false;
    paste(f);
    return true;
  };
  field_ = field.weak_from_this();
  Node& done = top->add(ControlType::Button, "完成", "", "mmui::XButton").at({960, 670, 1080, 710});
  done.on_key = [this](Node&, const KeyPress& press) {
    if (!activates(press)) return false;
    ask_to_publish();
    return true;
  };
  done.on_click = [this](Node&) { ask_to_publish(); };
  tabs_.add(field);
  tabs_.add(done);
  wechat_.desktop_.focus_node(field);
}

// The plain text becomes the field's value and the HTML is kept beside it. With "old" wholly
// selected, pasting text "new" with HTML "<b>new</b>" gives "new" plus that HTML; without the
// selection it gives "oldnew" and no HTML.
void WeChatAnnouncement::paste(Node& field) {
  auto& desktop = wechat_.desktop_;
  auto& clipboard = desktop.clipboard();
  std::optional<std::string> html;
  if (auto format = clipboard.registered("HTML Format"); format && clipboard.has(*format)) {
    html = html_fragment(clipboard.formats().at(*format));
  }
  const std::optional<std::string> text = clipboard.text();
  // An unusable clipboard leaves the value, the selection and any earlier HTML as they were.
  if (!text && !html) return;
  const bool replace = desktop.whole_text_selected(field);
  const std::string pasted = text.value_or(html.value_or(""));
  field.value = replace ? pasted : field.value.value_or("") + pasted;
  // Formatting survives only when the whole content came from the HTML.
  pasted_html_ = replace ? html : std::nullopt;
  // Once the selection is cleared, a second Ctrl+V appends instead of replacing again.
  desktop.clear_text_selection();
}

// Asking again while the dialog is up does nothing, so there is one dialog at a time.
void WeChatAnnouncement::ask_to_publish() {
  if (auto open = dialog_.lock(); open && open->alive()) return;
  Node* top = root();
  if (!top) return;
  Node& dialog = top->add(ControlType::Pane, "", "", "mmui::XDialog").at({600, 350, 1000, 520});
  dialog.add(ControlType::Text, faults.question, "", "mmui::XTextView").at({620, 370, 980, 410});
  const Rect cancel_rect{700, 450, 780, 490};
  Node& cancel = dialog.add(ControlType::Button, "取消", "js_wrap_btn", "mmui::XOutlineButton").at(cancel_rect);
  cancel.on_click = [this](Node&) {
    if (auto d = dialog_.lock(); d && d->alive()) d->remove();
  };
  // The cancel button spans 700 to 780, so the width is 80; with the default gap of 20 the publish
  // button spans 800 to 880.
  const int width = cancel_rect.right - cancel_rect.left;
  const int left = cancel_rect.right + faults.publish_gap;
  Node& publish_button =
      dialog.add(ControlType::Button, "", "", "mmui::XButton").at({left, cancel_rect.top, left + width, cancel_rect.bottom});
  publish_button.on_click = [this](Node&) { publish(); };
  dialog_ = dialog.weak_from_this();
}

// Stores the text in the scenario's own group, so the next open() shows it, or starts in the
// editor if it is empty. A field that is gone counts as empty text.
void WeChatAnnouncement::publish() {
  auto field = field_.lock();
  const std::string text = field && field->alive() ? field->value.value_or("") : "";
  for (auto& g : wechat_.scenario_.groups) {
    if (g.name == group_) g.announcement = text;
  }
  jsonx::ordered_json members;
  members["group"] = group_;
  members["text"] = text;
  // The member is left out when there is no HTML, so its presence tells that the formatting was
  // kept.
  if (pasted_html_) members["html"] = *pasted_html_;
  wechat_.record("announcement_set", members);
  close();
}

}  // namespace sim
