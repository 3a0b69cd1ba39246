/*
 * Walks an element tree depth first, either drawing it or reducing it to one number. The key lets
 * a caller skip repainting while the tree looks the same, so anything new that paint() draws must
 * also enter picture_key(). Fonts and brushes are made once and shared by all paints.
 */
#include "tree_painter.h"

#include <functional>
#include <string>

#include "platform/win32/utf16.h"

namespace wechat_sim {
namespace {

// The shifts of the running key make the result depend on order, so the same values met in another
// sequence normally give another key.
void mix(std::size_t& key, std::size_t value) { key ^= value + 0x9e3779b97f4a7c15ull + (key << 6) + (key >> 2); }

}  // namespace

TreePainter::TreePainter()
    // A face with CJK glyphs (the names are Chinese), any other when missing.
    : font_(CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"WenQuanYi Micro Hei")),
      selected_brush_(CreateSolidBrush(RGB(0xc8, 0xe6, 0xc9))),
      frame_brush_(CreateSolidBrush(RGB(0xb0, 0xb0, 0xb0))),
      focus_brush_(CreateSolidBrush(RGB(0xe5, 0x39, 0x35))) {}

TreePainter::~TreePainter() {
  DeleteObject(font_);
  DeleteObject(selected_brush_);
  DeleteObject(frame_brush_);
  DeleteObject(focus_brush_);
}

void TreePainter::paint(HDC dc, const RECT& client, const sim::Node& root, const sim::Node* focused,
                        POINT origin) const {
  // The whole client area is filled first, so nothing of the previous picture remains where
  // elements have gone.
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HGDIOBJ old_font = SelectObject(dc, font_);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0x21, 0x21, 0x21));
  std::function<void(const sim::Node&)> draw = [&](const sim::Node& node) {
    // Element rectangles are in screen coordinates: with the origin at (100, 200), an element at
    // (130, 250) is drawn at (30, 50).
    RECT r{node.rect.left - origin.x, node.rect.top - origin.y, node.rect.right - origin.x,
           node.rect.bottom - origin.y};
    RECT visible;
    // An element that is empty or wholly outside the client area is left out together with all its
    // descendants.
    if (!IntersectRect(&visible, &r, &client)) return;
    if (node.selectable && node.selected) FillRect(dc, &r, selected_brush_);
    FrameRect(dc, &r, frame_brush_);
    if (!node.name.empty() && &node != &root) {
      RECT text = {r.left + 3, r.top + 1, r.right - 3, r.bottom - 1};
      const std::wstring name = platform::win32::to_utf16(node.name);
      // A container's name in its corner, clear of its children's.
      const UINT place = node.children().empty() ? DT_VCENTER : DT_TOP;
      DrawTextW(dc, name.c_str(), static_cast<int>(name.size()), &text,
                DT_SINGLELINE | place | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    if (node.value && !node.value->empty()) {
      RECT text = {r.left + 3, r.top + 1, r.right - 3, r.bottom - 1};
      const std::wstring value = platform::win32::to_utf16(*node.value);
      DrawTextW(dc, value.c_str(), static_cast<int>(value.size()), &text,
                DT_SINGLELINE | DT_BOTTOM | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    for (const auto& child : node.children()) draw(*child);
    // Drawn after the children, so that they cannot cover it. The second frame, one pixel further
    // in, makes the border two pixels thick.
    if (&node == focused) {
      RECT outer = r;
      FrameRect(dc, &outer, focus_brush_);
      InflateRect(&outer, -1, -1);
      FrameRect(dc, &outer, focus_brush_);
    }
  };
  draw(root);
  // A font must not be deleted while selected into a device context, so the old one goes back
  // before the caller ends painting.
  SelectObject(dc, old_font);
}

std::size_t TreePainter::picture_key(const sim::Node& root, const sim::Node* focused) {
  std::size_t key = 0;
  std::function<void(const sim::Node&)> visit = [&](const sim::Node& node) {
    mix(key, static_cast<std::size_t>(node.id()));
    mix(key, std::hash<std::string>{}(node.name));
    // A missing value and an empty one give the same key, as neither is drawn.
    mix(key, std::hash<std::string>{}(node.value.value_or("")));
    mix(key, static_cast<std::size_t>(node.rect.left) * 31 + static_cast<std::size_t>(node.rect.top));
    mix(key, static_cast<std::size_t>(node.rect.right) * 31 + static_cast<std::size_t>(node.rect.bottom));
    // Selection and focus take separate bits, so the four combinations give 0 to 3 and stay
    // distinct.
    mix(key, (node.selected ? 1 : 0) + (&node == focused ? 2 : 0));
    for (const auto& child : node.children()) visit(*child);
  };
  visit(root);
  return key;
}

}  // namespace wechat_sim
