/*
 * Paints a tree of nodes as SVG shapes. draw_element walks the tree with each parent before its
 * children, so backgrounds lie under their contents; draw_self chooses a painter by control type,
 * and several painters choose again by class name. Positions come from the nodes' own screen
 * rectangles, so nothing is laid out afresh. The tree is only read and no state is kept between
 * calls.
 */
#include "platform/sim/element_picture.h"

#include <algorithm>

#include "common/text.h"

namespace sim {
namespace {

using platform::Rect;

// WeChat's palette.
constexpr const char* kInk = "#191919";
constexpr const char* kMuted = "#8a8a8a";
constexpr const char* kDisabled = "#b8b8b8";
constexpr const char* kGreen = "#07c160";
constexpr const char* kLine = "#d6d6d6";
constexpr const char* kSelectedRow = "#c9c9c9";
constexpr const char* kPaneGrey = "#f5f5f5";
constexpr const char* kListGrey = "#e9e9e9";
constexpr const char* kNavBar = "#2e2e2e";

// Indexed by a hash modulo the array's length, so adding or removing a colour also changes which
// seed gets which colour.
constexpr const char* kAvatarColours[] = {"#5b8def", "#f0a04b", "#57b87a", "#d96570",
                                          "#8e6fd8", "#3fb3c4", "#c9a33b", "#7a8594"};

bool has_class(const Node& node, const char* name) { return node.class_name == name; }

// A font size that fits a line into `height` pixels, between the client's
// small and large text sizes.
int fitting_size(int height, int largest = 16) { return std::clamp(height * 11 / 20, 11, largest); }

// Baseline that centres a line of `size` pixels in `r`.
int centred_baseline(const Rect& r, int size) { return (r.top + r.bottom) / 2 + size * 7 / 20; }

const char* ink(const Node& node) { return node.enabled ? kInk : kDisabled; }

// The style is taken by value because its alignment is overwritten here.
void centred_text(SvgCanvas& canvas, const Rect& r, const std::string& text, TextStyle style) {
  style.align = TextAlign::Middle;
  canvas.text((r.left + r.right) / 2, centred_baseline(r, style.size), text, style, r.width() - 6);
}

void left_text(SvgCanvas& canvas, const Rect& r, int inset, const std::string& text, const TextStyle& style) {
  canvas.text(r.left + inset, centred_baseline(r, style.size), text, style, r.width() - inset - 4);
}

// FNV-1a in 32 bits. Unlike std::hash it gives the same result with each standard library, which
// keeps avatar colours stable. Reading the bytes as unsigned char stops those from 0x80 up, as in
// Chinese names, from being sign-extended.
std::uint32_t hash_of(const std::string& s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

// Uses only the row's right end: a track of 36 by 18 px, 16 px in from the edge, with the knob 9
// px from one end of it.
void draw_switch(SvgCanvas& canvas, const Rect& row, bool on) {
  const Rect track{row.right - 52, (row.top + row.bottom) / 2 - 9, row.right - 16, (row.top + row.bottom) / 2 + 9};
  canvas.rect(track, {on ? kGreen : "#cccccc", nullptr, 1, 9});
  const int knob_x = on ? track.right - 9 : track.left + 9;
  canvas.circle(knob_x, (track.top + track.bottom) / 2, 7, {"#ffffff", nullptr});
}

// --- Rows of lists ---

// A chat list row: avatar, the chat's name, and the rest of the row's
// Name (the last message and its time) under it.
void draw_session_row(SvgCanvas& canvas, const Node& row) {
  const Rect& r = row.rect;
  if (row.selected) canvas.rect(r, {kSelectedRow});
  // The prefix has 13 characters, and rfind from position 0 tests only the start:
  // "session_item_Alice" gives "Alice".
  std::string title = row.automation_id.rfind("session_item_", 0) == 0 ? row.automation_id.substr(13) : "";
  std::string preview = row.name;
  // With the title "Alice", the name "Alice hello 12:30" leaves "hello 12:30". A name that does
  // not start with the title is kept whole as the preview.
  if (!title.empty() && text::starts_with(preview, title)) preview = text::trim(preview.substr(title.size()));
  // Without a title from the id, the name becomes the title and the preview is left empty, which
  // leads to the single centred line below.
  if (title.empty()) std::swap(title, preview);
  // At most 40 px, with 4 px free above and below in low rows: a 64 px row gives 40, a 40 px row
  // gives 32.
  const int side = std::min(40, r.height() - 8);
  const Rect avatar{r.left + 12, (r.top + r.bottom - side) / 2, r.left + 12 + side, (r.top + r.bottom + side) / 2};
  draw_avatar(canvas, avatar, title, title);
  const int x = avatar.right + 10;
  const int width = r.right - x - 8;
  if (preview.empty()) {
    canvas.text(x, centred_baseline(r, 15), title, {15, ink(row)}, width);
    return;
  }
  // Both baselines scale with the row: at 64 px high they lie 28 and 51 px below its top.
  canvas.text(x, r.top + r.height() * 9 / 20, title, {15, ink(row)}, width);
  canvas.text(x, r.top + r.height() * 4 / 5, preview, {13, kMuted}, width);
}

// One item of a chat's message list: a date label or notice centred, a
// text in a bubble beside its sender's avatar, a link as a card.
void draw_message_item(SvgCanvas& canvas, const Node& item) {
  const Rect& r = item.rect;
  if (has_class(item, "mmui::ChatItemView")) {
    centred_text(canvas, r, item.name, {12, kMuted});
    return;
  }
  const bool card = has_class(item, "mmui::ChatBubbleItemView");
  const int side = std::min(32, r.height() - 6);
  const Rect avatar{r.left + 20, r.top + 3, r.left + 20 + side, r.top + 3 + side};
  // The fixed seed gives message avatars one common colour, and the empty label leaves them
  // without a letter.
  draw_avatar(canvas, avatar, "message", "");
  const int size = 14;
  const int room = r.width() - side - 90;
  // Room is what remains beside the avatar less a margin: 478 px for an item 600 px wide with a 32
  // px avatar. A text bubble is as wide as its text plus 12 px on both sides, matching the inset
  // used below; a card takes 300 px if there is room.
  const int width = card ? std::min(300, room) : std::min(SvgCanvas::text_width(item.name, size) + 24, room);
  const Rect bubble{avatar.right + 10, r.top + 3, avatar.right + 10 + width, r.bottom - 3};
  canvas.rect(bubble, {"#ffffff", card ? kLine : nullptr, 1, 4});
  // A card's title is kept to the top 30 px, so the mark at its foot has space.
  left_text(canvas, card ? Rect{bubble.left, bubble.top, bubble.right, bubble.top + 30} : bubble, 12, item.name,
            {size, kInk});
  if (card) canvas.text(bubble.left + 12, bubble.bottom - 10, "链接", {11, kMuted});
}

// A member: a cell of the group panel's grid (avatar, the name is its own
// Text below) or a row of the member picker (a tick circle and avatar).
void draw_member_cell(SvgCanvas& canvas, const Node& cell) {
  const Rect& r = cell.rect;
  // The width tells the two uses apart: up to 100 px is a grid cell, anything wider a picker row.
  // draw_self uses the same limit to recognise the name under an avatar, so the two must change
  // together.
  if (r.width() <= 100) {
    // Leaves 24 px of the shorter side: a cell of 70 by 90 px gets a 46 px avatar.
    const int side = std::min(r.width(), r.height()) - 24;
    const Rect avatar{(r.left + r.right - side) / 2, r.top + 4, (r.left + r.right + side) / 2, r.top + 4 + side};
    draw_avatar(canvas, avatar, cell.name, cell.name);
    return;
  }
  const int cy = (r.top + r.bottom) / 2;
  canvas.circle(r.left + 14, cy, 8, {cell.selected ? kGreen : "#ffffff", cell.selected ? kGreen : kMuted});
  if (cell.selected) canvas.path("M" + std::to_string(r.left + 10) + " " + std::to_string(cy) + "l3 3l6-6", {nullptr, "#ffffff", 2});
  // In a picker row the first child's name chooses the letter and colour; the cell's own name
  // serves when it has no children.
  const std::string who = cell.children().empty() ? cell.name : cell.children().front()->name;
  draw_avatar(canvas, {r.left + 28, cy - 15, r.left + 58, cy + 15}, who, who);
}

void draw_list_item(SvgCanvas& canvas, const Node& item) {
  const Rect& r = item.rect;
  if (has_class(item, "mmui::ChatSessionCell") || has_class(item, "mmui::ContactsCellView") ||
      has_class(item, "mmui::SearchContentCellView")) {
    draw_session_row(canvas, item);
  } else if (has_class(item, "mmui::ChatTextItemView") || has_class(item, "mmui::ChatItemView") ||
             has_class(item, "mmui::ChatBubbleItemView")) {
    draw_message_item(canvas, item);
  } else if (has_class(item, "mmui::ChatMemberCell")) {
    draw_member_cell(canvas, item);
  } else {
    // Headings, function rows and the group panel's rows.
    if (item.selected) canvas.rect(r, {kSelectedRow});
    // This class counts as a heading only directly below the search list; elsewhere it is drawn as
    // an ordinary row.
    const bool heading = has_class(item, "mmui::XTableCell") && item.parent() && item.parent()->automation_id == "search_list";
    left_text(canvas, r, 14, item.name, {heading ? 12 : fitting_size(r.height(), 14), heading ? kMuted : ink(item)});
    if (item.value && !item.value->empty()) {
      canvas.text(r.right - 14, centred_baseline(r, 13), *item.value, {13, kMuted, false, TextAlign::End}, r.width() / 2);
    }
  }
}

// --- Controls ---

void draw_edit(SvgCanvas& canvas, const Node& edit) {
  const Rect& r = edit.rect;
  canvas.rect(r, {"#ffffff", kLine, 1, 4});
  // A missing value and an empty one look alike: the edit's name stands in as a muted placeholder,
  // kept to the top 30 px so that it sits on the first line of a tall edit.
  const std::string shown = edit.value.value_or("");
  if (shown.empty()) {
    left_text(canvas, {r.left, r.top, r.right, std::min(r.bottom, r.top + 30)}, 10, edit.name, {13, kMuted});
    return;
  }
  // A tall edit (the chat input) shows its lines from the top.
  if (r.height() > 40) {
    int baseline = r.top + 22;
    std::size_t start = 0;
    // The last line has no newline, so find gives npos, min turns that into the text's size, and
    // start then passes the size and ends the loop. The <= lets a trailing newline count as an
    // empty last line. Lines that would not fit are dropped: a 120 px edit shows five, at 22, 42,
    // 62, 82 and 102.
    while (start <= shown.size() && baseline < r.bottom - 4) {
      const std::size_t end = std::min(shown.find('\n', start), shown.size());
      canvas.text(r.left + 10, baseline, shown.substr(start, end - start), {14, ink(edit)}, r.width() - 20);
      baseline += 20;
      start = end + 1;
    }
    return;
  }
  left_text(canvas, r, 10, shown, {fitting_size(r.height(), 14), ink(edit)});
}

void draw_button(SvgCanvas& canvas, const Node& button) {
  const Rect& r = button.rect;
  if (has_class(button, "mmui::XTabBarItem")) {
    centred_text(canvas, r, button.name, {12, "#e6e6e6"});
    return;
  }
  if (has_class(button, "mmui::ChatMemberOperateCell")) {
    // The add tile: a dashed square with a plus, where an avatar would be.
    const int side = std::min(r.width(), r.height()) - 24;
    // Same geometry as the avatar in a grid cell, so the tile lines up with the members beside it.
    const Rect tile{(r.left + r.right - side) / 2, r.top + 4, (r.left + r.right + side) / 2, r.top + 4 + side};
    canvas.rect(tile, {"#ffffff", kMuted, 1, 4, "4 3"});
    centred_text(canvas, tile, "+", {24, kMuted});
    return;
  }
  const bool primary = has_class(button, "mmui::XOutlineButton");
  // Disabled wins over primary: only an enabled primary button is green with white text and no
  // border.
  const char* fill = !button.enabled ? "#eeeeee" : primary ? kGreen : "#f2f2f2";
  canvas.rect(r, {fill, primary && button.enabled ? nullptr : kLine, 1, 4});
  centred_text(canvas, r, button.name, {fitting_size(r.height(), 14), !button.enabled ? kDisabled : primary ? "#ffffff" : kInk});
}

void draw_document(SvgCanvas& canvas, const Node& document) {
  const Rect& r = document.rect;
  int baseline = r.top + 20;
  std::size_t start = 0;
  // Unlike the loop in draw_edit this one uses <, so a trailing newline adds no empty line and an
  // empty name draws nothing.
  while (start < document.name.size() && baseline < r.bottom) {
    const std::size_t end = std::min(document.name.find('\n', start), document.name.size());
    canvas.text(r.left + 4, baseline, document.name.substr(start, end - start), {14, kInk}, r.width() - 8);
    baseline += 22;
    start = end + 1;
  }
}

// Backgrounds of panes and popups by the client's class.
void draw_container(SvgCanvas& canvas, const Node& node) {
  // The class tests come before the type test, so a group of a known class keeps its own
  // background. A node that matches no branch paints nothing and lets what is behind it show.
  const Rect& r = node.rect;
  if (has_class(node, "mmui::MainTabBar")) {
    canvas.rect(r, {kNavBar});
  } else if (has_class(node, "mmui::ChatMasterView")) {
    canvas.rect(r, {kPaneGrey});
    canvas.line(r.left, r.top, r.right, r.top, kLine);
  } else if (has_class(node, "mmui::ChatStrangerTipsView")) {
    canvas.rect(r, {"#fff4d6"});
  } else if (has_class(node, "mmui::XView") && node.parent() && !node.parent()->parent() &&
             node.parent()->class_name == "mmui::MainWindow") {
    // Reached only for a view directly below the root of the main window; the same class deeper
    // down gets no grey.
    canvas.rect(r, {kListGrey});
    canvas.line(r.right, r.top, r.right, r.bottom, kLine);
  } else if (node.type == ControlType::Window || node.type == ControlType::Group ||
             has_class(node, "mmui::XDialog")) {
    // Popovers, the picker, the group panel and dialogs lie over the rest.
    canvas.rect({r.left + 3, r.top + 3, r.right + 3, r.bottom + 3}, {"#d4d4d4", nullptr, 1, 6});
    // Covers the shadow drawn just before it, of which only the 3 px shift to the right and down
    // stays visible.
    canvas.rect(r, {"#ffffff", "#c4c4c4", 1, 6});
  }
}

void draw_self(SvgCanvas& canvas, const Node& node) {
  const Rect& r = node.rect;
  switch (node.type) {
    case ControlType::ListItem:
      draw_list_item(canvas, node);
      return;
    case ControlType::Edit:
      draw_edit(canvas, node);
      return;
    case ControlType::Button:
      draw_button(canvas, node);
      return;
    case ControlType::CheckBox:
      left_text(canvas, r, 14, node.name, {fitting_size(r.height(), 14), ink(node)});
      // The toggle state is optional; an absent one does not equal On, so the switch is shown as
      // off.
      draw_switch(canvas, r, node.toggle == uia::ToggleState::On);
      return;
    case ControlType::Document:
      draw_document(canvas, node);
      return;
    case ControlType::Text: {
      // Texts directly in a member cell are the names under the avatars.
      const bool under_avatar = node.parent() && has_class(*node.parent(), "mmui::ChatMemberCell") &&
                                node.parent()->rect.width() <= 100;
      if (under_avatar) {
        centred_text(canvas, r, node.name, {11, kInk});
      } else {
        // The size follows the height within 11 to 16: 24 px gives 13, while 40 px would give 22
        // and is held at 16.
        left_text(canvas, r, 0, node.name, {fitting_size(r.height()), ink(node)});
      }
      return;
    }
    default:
      draw_container(canvas, node);
      // A node with children leaves the text to them; only a leaf writes its own name, and a
      // Window never does.
      if (node.children().empty() && !node.name.empty() && node.type != ControlType::Window) {
        left_text(canvas, r, 4, node.name, {fitting_size(r.height()), ink(node)});
      }
  }
}

}  // namespace

// The comparisons are strict, so rectangles that merely share an edge do not meet: one ending at
// 100 and one starting at 100 give false.
bool rects_meet(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// For rectangles that do not meet, the result is empty or inverted: 0 to 10 and 20 to 30 give left
// 20 and right 10. draw_element therefore tests rects_meet first.
Rect rect_intersection(const Rect& a, const Rect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Colour and letter are separate inputs, so a square can be drawn without a letter. The letter's
// size is half the square's height, 20 for 40 px.
void draw_avatar(SvgCanvas& canvas, const Rect& square, const std::string& seed, const std::string& label) {
  constexpr std::size_t kColours = sizeof kAvatarColours / sizeof kAvatarColours[0];
  canvas.rect(square, {kAvatarColours[hash_of(seed) % kColours], nullptr, 1, 4});
  if (!label.empty()) centred_text(canvas, square, text::cut(label, 1), {square.height() / 2, "#ffffff", true});
}

void draw_element(SvgCanvas& canvas, const Node& node, const Rect& clip) {
  // Elements without a rectangle of their own clip nothing and are not
  // drawn; what lies outside the clip is left out with all below it.
  const bool sized = !node.rect.empty();
  // Drops the whole subtree, even children that reach into the clip. An element without a
  // rectangle does not stop the walk; its children are still tried against the same clip.
  if (sized && !rects_meet(node.rect, clip)) return;
  if (sized) draw_self(canvas, node);
  if (node.type == ControlType::List && sized) {
    // The narrowed rectangle is used twice: as the SVG clip it cuts items that are partly scrolled
    // out, and passed down it skips those wholly outside. The return below keeps the children from
    // being drawn a second time.
    const Rect inner = rect_intersection(clip, node.rect);
    canvas.begin_clip(inner);
    for (const auto& child : node.children()) draw_element(canvas, *child, inner);
    canvas.end_group();
    return;
  }
  for (const auto& child : node.children()) draw_element(canvas, *child, clip);
}

}  // namespace sim
