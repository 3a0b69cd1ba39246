/*
 * Keeps a chat's messages with their total height and draws the part of them that a list node's
 * rectangle can show. An appended item goes into the model first, which then tells each living
 * view, and the view lays itself out again. Wheel turns reach the view through the list node's
 * handler and change its distance from the newest end. Both paths end in `render`, which clamps
 * that distance and reuses the nodes of items still in view.
 */
#include "platform/sim/wechat_messages.h"

#include <algorithm>

namespace sim {
namespace {

constexpr int kWheelNotch = 120;

}  // namespace

// The model's total and the view's layout both rest on these heights, so an item's kind must not
// change once it is in the list. Other kinds count as text.
int message_item_height(const std::string& item) {
  if (item == "time" || item == "system") return 30;
  if (item == "link") return 70;
  return 40;
}

std::string message_item_class(const std::string& item) {
  if (item == "time" || item == "system") return "mmui::ChatItemView";
  if (item == "link") return "mmui::ChatBubbleItemView";
  return "mmui::ChatTextItemView";
}

// --- Model ---

MessageList::MessageList(std::vector<MessageItem> items) : items_(std::move(items)) {
  for (const auto& item : items_) height_ += message_item_height(item.item);
}

void MessageList::append(MessageItem item) {
  const int height = message_item_height(item.item);
  height_ += height;
  items_.push_back(std::move(item));
  // Views whose list node has let go of them are dropped here, so the model does not gather dead
  // entries.
  std::erase_if(views_, [](const std::weak_ptr<MessageListView>& view) { return view.expired(); });
  for (const auto& weak : views_) {
    if (auto view = weak.lock()) view->appended(height);
  }
}

std::vector<std::string> MessageList::names() const {
  std::vector<std::string> out;
  for (const auto& item : items_) out.push_back(item.name);
  return out;
}

// --- View ---

void MessageListView::show(const std::shared_ptr<MessageList>& model, Node& list, int wheel_pixels) {
  auto view = std::make_shared<MessageListView>(model, list, wheel_pixels);
  model->views_.push_back(view);
  // The handler holds the shared pointer that keeps the view alive, while the model holds a weak
  // one, so the two do not keep each other alive. At 100 pixels a notch, a delta of 60 scrolls 100
  // * 60 / 120 = 50 pixels.
  list.on_wheel = [view](Node&, int delta) { view->scroll(delta * view->wheel_pixels_ / kWheelNotch); };
  view->render();
}

MessageListView::MessageListView(std::shared_ptr<MessageList> model, Node& list, int wheel_pixels)
    : model_(std::move(model)), list_(list.weak_from_this()), wheel_pixels_(wheel_pixels) {}

int MessageListView::content_height() const { return model_->height_; }

void MessageListView::scroll(int pixels) {
  offset_from_bottom_ += pixels;
  render();
}

void MessageListView::appended(int height) {
  // Scrolled up: the same items stay in view, now further from the end.
  if (offset_from_bottom_ > 0) offset_from_bottom_ += height;
  render();
}

void MessageListView::render() {
  auto list = list_.lock();
  if (!list || !list->alive()) return;
  const Rect r = list->rect;
  // With 400 pixels of content in a 300 pixel list, `furthest` is 100 and an offset of 0 puts the
  // view's top at 100. Content shorter than the list gives 0, so it starts at the top and cannot
  // scroll.
  const int furthest = std::max(0, content_height() - r.height());
  offset_from_bottom_ = std::clamp(offset_from_bottom_, 0, furthest);
  const int view_top = furthest - offset_from_bottom_;
  const int view_bottom = view_top + r.height();

  // Items whose extent meets the viewport, in order; found from the
  // newest end, where the view mostly is.
  struct Visible {
    std::size_t item;
    int y;
    int height;
  };
  std::vector<Visible> visible;
  const auto& items = model_->items_;
  int bottom = content_height();
  // Walks back from the content's end and stops once an item ends at or above the view's top, so
  // older items are not visited.
  for (std::size_t i = items.size(); i-- > 0 && bottom > view_top;) {
    const int height = message_item_height(items[i].item);
    const int top = bottom - height;
    if (top < view_bottom) visible.push_back({i, top, height});
    bottom = top;
  }
  std::reverse(visible.begin(), visible.end());

  auto in_view = [&](std::size_t item) {
    return std::any_of(visible.begin(), visible.end(), [&](const Visible& v) { return v.item == item; });
  };
  std::vector<Shown> kept;
  for (auto& shown : shown_) {
    auto node = shown.node.lock();
    if (!node || !node->alive()) continue;
    if (in_view(shown.item)) {
      kept.push_back(shown);
    } else {
      node->remove();
    }
  }

  std::vector<Shown> now_shown;
  std::size_t position = 0;
  for (const auto& v : visible) {
    auto it = std::find_if(kept.begin(), kept.end(), [&](const Shown& s) { return s.item == v.item; });
    std::shared_ptr<Node> node = it != kept.end() ? it->node.lock() : nullptr;
    if (!node) {
      const MessageItem& item = items[v.item];
      // Kept nodes are still in item order, so inserting at `position` puts a new node between its
      // neighbours.
      node = list->insert(position, ControlType::ListItem, item.name, "", message_item_class(item.item))
                 .shared_from_this();
    }
    // Turns content coordinates into screen ones. An item cut by an edge keeps its full height and
    // reaches past the list's rectangle.
    node->rect = {r.left, r.top + v.y - view_top, r.right, r.top + v.y - view_top + v.height};
    now_shown.push_back({v.item, node});
    ++position;
  }
  shown_ = std::move(now_shown);
}

}  // namespace sim
