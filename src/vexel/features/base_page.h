#pragma once
// The base of the page objects: they work on a connected WeChatWindow that
// the client owns, reach its UI Automation root through it, and pause
// between UI steps on the platform clock.
#include <memory>

#include "platform/uia.h"
#include "vexel/core/uia_wrapper.h"
#include "vexel/core/wechat_window.h"

namespace vexel {

class BasePage {
 public:
  explicit BasePage(WeChatWindow& window) : window_(window) {}
  virtual ~BasePage() = default;

  // Both throw WeChatNotFoundError while the window is not connected.
  std::shared_ptr<UIAWrapper> uia() const;
  uia::Element root() const;

  // Sleeps `seconds`, or OPERATION_INTERVAL when 0; returns the page so
  // that steps can be chained.
  BasePage& wait(double seconds = 0);

  uia::Element find_control(const ControlQuery& query) const;

  // Minimises WeChat so that the user's chats do not stay on screen after
  // an operation; false when not connected or minimising fails.
  bool _minimize_window();

 protected:
  WeChatWindow& window() const { return window_; }

 private:
  WeChatWindow& window_;
};

}  // namespace vexel
