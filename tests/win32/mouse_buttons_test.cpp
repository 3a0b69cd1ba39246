// The desktop's clicks press the primary mouse button whichever way the
// user has set the buttons. A left-handed user swaps them (SM_SWAPBUTTON);
// injected input names physical buttons, so the primary one is then the
// physical right button, and pressing the left one would open context
// menus instead of clicking. A low-level mouse hook sees the physical
// button of each injected event before the system maps it.
#include <windows.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop.h"
#include "platform/platform.h"

namespace {

std::mutex g_mutex;
std::vector<std::string> g_pressed;

// Records the injected button events and swallows them, so that the test
// clicks nothing on the desktop it runs on; the user's own pass through.
LRESULT CALLBACK record_physical_button(int code, WPARAM message, LPARAM event) {
  if (code == HC_ACTION && (reinterpret_cast<const MSLLHOOKSTRUCT*>(event)->flags & LLMHF_INJECTED) != 0) {
    const char* name = nullptr;
    switch (message) {
      case WM_LBUTTONDOWN: name = "left down"; break;
      case WM_LBUTTONUP: name = "left up"; break;
      case WM_RBUTTONDOWN: name = "right down"; break;
      case WM_RBUTTONUP: name = "right up"; break;
      default: break;
    }
    if (name) {
      std::lock_guard lock(g_mutex);
      g_pressed.push_back(name);
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, message, event);
}

// The hook runs on a thread of its own that handles its messages, as
// low-level hooks need.
class PhysicalButtons {
 public:
  PhysicalButtons() {
    thread_ = std::thread([this] {
      HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, record_physical_button, GetModuleHandleW(nullptr), 0);
      MSG message;
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here
      {
        std::lock_guard lock(g_mutex);
        installed_ = hook != nullptr;
        thread_id_ = GetCurrentThreadId();
        ready_ = true;
      }
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
      if (hook) UnhookWindowsHookEx(hook);
    });
    while (!ready()) Sleep(5);
  }
  ~PhysicalButtons() {
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  bool installed() {
    std::lock_guard lock(g_mutex);
    return installed_;
  }
  // What was pressed, once `count` events have come or a second has passed.
  std::vector<std::string> pressed(std::size_t count) {
    for (int i = 0; i < 100; ++i) {
      {
        std::lock_guard lock(g_mutex);
        if (g_pressed.size() >= count) break;
      }
      Sleep(10);
    }
    std::lock_guard lock(g_mutex);
    return std::exchange(g_pressed, {});
  }

 private:
  bool ready() {
    std::lock_guard lock(g_mutex);
    return ready_;
  }
  std::thread thread_;
  DWORD thread_id_ = 0;
  bool ready_ = false;
  bool installed_ = false;
};

// The user's button setting for one scope, put back afterwards.
class ButtonSetting {
 public:
  explicit ButtonSetting(bool swapped) : before_(SwapMouseButton(swapped ? TRUE : FALSE) != 0) {}
  ~ButtonSetting() { SwapMouseButton(before_ ? TRUE : FALSE); }

 private:
  bool before_;
};

TEST(MouseButtons, AClickPressesThePrimaryButtonForEitherHand) {
  struct Case {
    const char* setting;
    bool swapped;
    std::vector<std::string> physical;
  };
  const Case cases[] = {
      {"buttons as shipped", false, {"left down", "left up"}},
      {"buttons swapped for the left hand", true, {"right down", "right up"}},
  };
  PhysicalButtons hook;
  ASSERT_TRUE(hook.installed());
  auto& desktop = platform::desktop();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ButtonSetting setting(c.swapped);
    ASSERT_EQ(GetSystemMetrics(SM_SWAPBUTTON) != 0, c.swapped);
    desktop.mouse_event(platform::mouse::kLeftDown);
    desktop.mouse_event(platform::mouse::kLeftUp);
    EXPECT_EQ(hook.pressed(2), c.physical);
  }
}

}  // namespace
