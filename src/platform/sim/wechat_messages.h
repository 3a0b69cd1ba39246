#pragma once
// A chat's message list in the simulated client: the model (one per chat,
// oldest first) and views that show it in a List element of a pane.
//
// Like the client's recycling list, a view holds elements only for the
// items inside its rectangle, as ListItems whose Name is the item's and
// whose class tells its kind: "mmui::ChatItemView" for date labels and
// system notices, "mmui::ChatTextItemView" for texts and
// "mmui::ChatBubbleItemView" for links and cards. An item that stays in
// view keeps its element while the list scrolls. A view opens at the
// newest end; the wheel over it scrolls (a positive delta toward older
// items), clamped at both ends. Items appended while a view is at the
// newest end come into view; a view scrolled up keeps showing what it
// showed.
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/node.h"
#include "platform/sim/wechat_scenario.h"

namespace sim {

class MessageListView;

class MessageList {
 public:
  MessageList() = default;
  explicit MessageList(std::vector<MessageItem> items);

  void append(MessageItem item);
  const std::vector<MessageItem>& items() const { return items_; }
  // Every item's Name, oldest first.
  std::vector<std::string> names() const;

 private:
  friend class MessageListView;
  std::vector<MessageItem> items_;
  // Sum of the items' heights, kept so that showing a long list's newest
  // end costs no walk over all of it.
  int height_ = 0;
  std::vector<std::weak_ptr<MessageListView>> views_;
};

class MessageListView : public std::enable_shared_from_this<MessageListView> {
 public:
  // Shows `model` in `list` (its rectangle is the viewport) and scrolls it
  // by the wheel, `wheel_pixels` per notch of 120. The list node owns the
  // view.
  static void show(const std::shared_ptr<MessageList>& model, Node& list, int wheel_pixels);

  MessageListView(std::shared_ptr<MessageList> model, Node& list, int wheel_pixels);

 private:
  friend class MessageList;
  struct Shown {
    std::size_t item;
    std::weak_ptr<Node> node;
  };

  void scroll(int pixels);
  void appended(int height);
  void render();
  int content_height() const;

  std::shared_ptr<MessageList> model_;
  std::weak_ptr<Node> list_;
  int wheel_pixels_;
  // How far the view is scrolled up from the newest end, in pixels.
  int offset_from_bottom_ = 0;
  std::vector<Shown> shown_;
};

// The height in pixels and the element class of an item kind.
int message_item_height(const std::string& item);
std::string message_item_class(const std::string& item);

}  // namespace sim
