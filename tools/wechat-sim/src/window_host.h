#pragma once
// The Windows host of the simulated WeChat: each top-level window of
// WeChat's process in the scene is a real top-level window of this process
// (its class registered under the scene's class name, WS_POPUP so that the
// client area is the window and scene coordinates are screen ones), with
// the scene's title, rectangle, visibility, minimised state, topmost band
// and z-order, kept in step every 20 ms. Its element tree is served through
// UI Automation and its input messages are the scene's input.
//
// Both sides change: the scene through its reactions and timed events, the
// real windows through what other programs do to them (ShowWindow,
// SetWindowPos, SetForegroundWindow, messages). The host remembers what
// each real window shows; a real change is handed to the scene through its
// platform::Desktop calls, and a scene change is applied to the real window.
#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "element_provider.h"
#include "platform/clock.h"
#include "platform/sim/world.h"
#include "tray_icons.h"
#include "tree_painter.h"
#include "walk_fault.h"
#include "window_input.h"

namespace wechat_sim {

class WindowHost {
 public:
  WindowHost(sim::World& world, platform::Clock& clock, std::optional<int> vanish_after_reads);
  ~WindowHost();
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Shows WeChat's windows and serves them until WeChat quits; the
  // process's exit status.
  int run();

 private:
  // A window's state as the scene has it, or as its real window shows it.
  struct Shown {
    std::string title;
    platform::Rect rect;
    bool visible = false;
    bool minimized = false;
    bool topmost = false;
  };
  struct Hosted {
    HWND window = nullptr;
    // What the real window shows, as far as the host knows.
    Shown shown;
    std::size_t picture_key = 0;
  };
  struct SceneWindow {
    platform::WindowHandle handle = 0;
    std::string class_name;
    Shown state;
  };
  struct Scene {
    bool running = false;
    // Front to back.
    std::vector<SceneWindow> windows;
    platform::WindowHandle foreground = 0;
    std::vector<sim::TrayIcon> tray_icons;
  };
  // While the host itself changes real windows, what they report is not
  // another program's doing.
  class Applying {
   public:
    explicit Applying(WindowHost& host) : host_(host) { ++host_.applying_; }
    ~Applying() { --host_.applying_; }

   private:
    WindowHost& host_;
  };
  struct CreateParams {
    WindowHost* host;
    platform::WindowHandle handle;
  };

  // --- The scene to the real windows ---
  Scene read_scene();
  void reconcile();
  void create(const SceneWindow& window);
  void destroy(platform::WindowHandle handle);
  void apply(Hosted& hosted, const Shown& wanted);
  void restack(const std::vector<platform::WindowHandle>& front_to_back);
  void repaint_changed();
  ATOM window_class(const std::string& name);
  HWND real_window_of(platform::WindowHandle handle) const;

  // --- The real windows to the scene ---
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(HWND window, platform::WindowHandle handle, UINT message, WPARAM wparam, LPARAM lparam);
  void real_activation(platform::WindowHandle handle);
  void real_placement(HWND window, platform::WindowHandle handle, const WINDOWPOS& position);
  LRESULT forward_message(platform::WindowHandle handle, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT serve_automation(HWND window, platform::WindowHandle handle, WPARAM wparam, LPARAM lparam);
  void paint(HWND window, platform::WindowHandle handle);

  sim::World& world_;
  sim::Desktop& desktop_;
  std::shared_ptr<ProviderContext> providers_;
  std::unique_ptr<WalkFault> walk_fault_;
  WindowInput input_;
  TreePainter painter_;
  TrayIcons tray_icons_;
  std::map<std::string, ATOM> classes_;
  std::map<platform::WindowHandle, Hosted> hosted_;
  std::map<HWND, platform::WindowHandle> handles_;
  // The scene's order and foreground as last applied to the real windows.
  std::vector<platform::WindowHandle> shown_order_;
  platform::WindowHandle shown_foreground_ = 0;
  int applying_ = 0;
  bool running_ = true;
};

}  // namespace wechat_sim
