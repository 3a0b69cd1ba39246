/*
 * Keeps real windows and the scene's windows alike in both directions, on one message loop. A
 * timer step takes a snapshot of the scene and creates, changes, stacks and repaints real windows
 * to match; window messages carry activation, placement, input and automation requests back. Both
 * directions compare against the `shown` state of each hosted window, so only differences are
 * passed on. The host makes its own window changes inside an Applying object, and real activations
 * and placements are not reported to the scene while `applying_` is set.
 */
#include "window_host.h"

#include <algorithm>
#include <cstdio>

#include "platform/win32/utf16.h"
#include "uia_core_api.h"

namespace wechat_sim {
namespace {

using platform::InsertAfter;
using platform::ShowCommand;
namespace swp = platform::swp;

// How often the scene's timed changes are applied and shown.
constexpr UINT kReconcileMilliseconds = 20;

platform::Rect rect_of(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

WindowHost::WindowHost(sim::World& world, platform::Clock& clock, std::optional<int> vanish_after_reads)
    : world_(world),
      desktop_(world.desktop()),
      providers_(std::make_shared<ProviderContext>(world.desktop())),
      input_(world.desktop(), clock) {
  // The hook holds a bare pointer to the fault that the host owns, which is why the destructor
  // clears the hook.
  if (vanish_after_reads) {
    walk_fault_ = std::make_unique<WalkFault>(world_, *vanish_after_reads);
    providers_->after_read = [fault = walk_fault_.get()](platform::WindowHandle window) { fault->after_read(window); };
  }
}

WindowHost::~WindowHost() {
  tray_icons_.remove_all();
  while (!hosted_.empty()) destroy(hosted_.begin()->first);
  // Providers still held by clients outlive the host; they must not call it.
  auto lock = desktop_.lock();
  providers_->after_read = nullptr;
}

int WindowHost::run() {
  // The first step runs before the loop, so the windows exist without waiting for a timer tick.
  reconcile();
  // A timer without a window posts WM_TIMER with a null window handle. DispatchMessageW would have
  // no window procedure for it, so the loop picks it out itself.
  const UINT_PTR timer = SetTimer(nullptr, 0, kReconcileMilliseconds, nullptr);
  MSG message;
  while (running_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && message.hwnd == nullptr) {
      reconcile();
      continue;
    }
    // TranslateMessage turns key presses into WM_CHAR, so it is called only for the messages that
    // the input side accepts as typing.
    if (WindowInput::types_characters(message)) TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  KillTimer(nullptr, timer);
  return 0;
}

// --- The scene to the real windows ---

WindowHost::Scene WindowHost::read_scene() {
  desktop_.sync();
  auto lock = desktop_.lock();
  // The caller works from this snapshot after the lock is released. Its calls on real windows
  // re-enter window_procedure, so they are better not made while this lock is held.
  Scene scene;
  sim::WeChat* wechat = world_.wechat();
  scene.running = wechat && wechat->running();
  if (!scene.running) return scene;
  const platform::ProcessId pid = wechat->pid();
  for (platform::WindowHandle handle : desktop_.z_order()) {
    const sim::Window* w = desktop_.window(handle);
    // Only parentless windows of WeChat's own process get a real window.
    if (!w || w->pid != pid || w->parent) continue;
    scene.windows.push_back({handle, w->class_name, {w->title, w->rect, w->visible, w->minimized, w->topmost}});
  }
  scene.foreground = desktop_.foreground();
  scene.tray_icons = world_.tray().icons();
  return scene;
}

// The order of steps matters: windows that are gone leave first, the rest are created or changed,
// and only then can they be stacked, brought to the front and given tray icons, which all need the
// real windows.
void WindowHost::reconcile() {
  const Scene scene = read_scene();
  if (!scene.running) {
    while (!hosted_.empty()) destroy(hosted_.begin()->first);
    running_ = false;
    PostQuitMessage(0);
    return;
  }
  // The handles are collected first because destroy() erases from `hosted_`, which would
  // invalidate the iterator of this loop.
  std::vector<platform::WindowHandle> gone;
  for (const auto& [handle, hosted] : hosted_) {
    const bool kept = std::any_of(scene.windows.begin(), scene.windows.end(),
                                  [&](const SceneWindow& w) { return w.handle == handle; });
    if (!kept) gone.push_back(handle);
  }
  for (platform::WindowHandle handle : gone) destroy(handle);
  // Back to front, so that new windows stack as the scene has them.
  for (auto it = scene.windows.rbegin(); it != scene.windows.rend(); ++it) {
    auto hosted = hosted_.find(it->handle);
    if (hosted == hosted_.end()) {
      create(*it);
    } else {
      apply(hosted->second, it->state);
    }
  }
  std::vector<platform::WindowHandle> order;
  for (const auto& w : scene.windows) order.push_back(w.handle);
  // Restacking happens only when the scene's order changed. destroy() also takes the handle out of
  // `shown_order_`, so when the second of windows 1, 2, 3 closes, both lists read 1, 3 and nothing
  // is moved.
  if (order != shown_order_) {
    restack(order);
    shown_order_ = order;
  }
  if (scene.foreground != shown_foreground_) {
    // A reaction brought a window to the front. One that is not hosted here
    // (another program's, in the scene only) leaves the real desktop as it is.
    shown_foreground_ = scene.foreground;
    auto hosted = hosted_.find(scene.foreground);
    // A hidden or minimised window is not brought forward. The new foreground is already recorded,
    // so this is not tried again at the next step.
    if (hosted != hosted_.end() && hosted->second.shown.visible && !hosted->second.shown.minimized) {
      Applying applying(*this);
      SetForegroundWindow(hosted->second.window);
    }
  }
  tray_icons_.update(scene.tray_icons, [this](platform::WindowHandle handle) { return real_window_of(handle); });
  repaint_changed();
}

// Each class name is registered once and then found by its atom. A failed registration is not
// remembered, so the next attempt to create such a window tries again.
ATOM WindowHost::window_class(const std::string& name) {
  if (auto it = classes_.find(name); it != classes_.end()) return it->second;
  const std::wstring wide = platform::win32::to_utf16(name);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  // No CS_DBLCLKS: the scene tells double clicks from the clicks' times.
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = wide.c_str();
  const ATOM atom = RegisterClassExW(&window_class);
  if (atom) classes_[name] = atom;
  return atom;
}

// Also null for a scene window whose real one could not be created.
HWND WindowHost::real_window_of(platform::WindowHandle handle) const {
  auto it = hosted_.find(handle);
  return it == hosted_.end() ? nullptr : it->second.window;
}

// A failure is reported and leaves no entry in `hosted_`, so the next step finds the window
// missing and tries again.
void WindowHost::create(const SceneWindow& w) {
  const ATOM window_class_atom = w.class_name.empty() ? 0 : window_class(w.class_name);
  if (!window_class_atom) {
    std::fprintf(stderr, "wechat-sim: cannot register the window class \"%s\"\n", w.class_name.c_str());
    return;
  }
  Applying applying(*this);
  // This may live on the stack: window_procedure reads it at WM_NCCREATE, while CreateWindowExW is
  // still running.
  CreateParams params{this, w.handle};
  const platform::Rect& r = w.state.rect;
  // The class is passed as an atom in place of a name. WS_POPUP alone has no caption or border, so
  // the client area covers the scene's whole rectangle.
  HWND window = CreateWindowExW(w.state.topmost ? WS_EX_TOPMOST : 0, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(window_class_atom)),
                                platform::win32::to_utf16(w.state.title).c_str(), WS_POPUP, r.left, r.top,
                                r.width(), r.height(), nullptr, nullptr, GetModuleHandleW(nullptr), &params);
  if (!window) {
    std::fprintf(stderr, "wechat-sim: CreateWindowEx failed (%lu)\n", GetLastError());
    return;
  }
  // The entry is made only now, so messages sent during creation find their handle in `handles_`
  // but no hosted window.
  Hosted& hosted = hosted_[w.handle];
  hosted.window = window;
  hosted.shown = w.state;
  if (w.state.visible) ShowWindow(window, w.state.minimized ? SW_SHOWMINNOACTIVE : SW_SHOWNOACTIVATE);
}

// The entry is erased before DestroyWindow, which sends messages while it runs: a placement
// message then finds nothing to compare with. The window is read from the entry first, as erasing
// invalidates the iterator. `handles_` keeps its own entry until WM_NCDESTROY.
void WindowHost::destroy(platform::WindowHandle handle) {
  auto it = hosted_.find(handle);
  if (it == hosted_.end()) return;
  HWND window = it->second.window;
  hosted_.erase(it);
  shown_order_.erase(std::remove(shown_order_.begin(), shown_order_.end(), handle), shown_order_.end());
  Applying applying(*this);
  DestroyWindow(window);
}

// Changes only what differs from the state last shown, then records the wanted state as shown.
// None of these calls activates the window, so a scene change does not take the focus from another
// program.
void WindowHost::apply(Hosted& hosted, const Shown& wanted) {
  Applying applying(*this);
  HWND window = hosted.window;
  Shown& shown = hosted.shown;
  if (wanted.title != shown.title) SetWindowTextW(window, platform::win32::to_utf16(wanted.title).c_str());
  if (wanted.topmost != shown.topmost) {
    SetWindowPos(window, wanted.topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  if (wanted.visible != shown.visible || wanted.minimized != shown.minimized) {
    if (!wanted.visible) {
      ShowWindow(window, SW_HIDE);
    } else if (wanted.minimized) {
      ShowWindow(window, SW_SHOWMINNOACTIVE);
    } else {
      // Restores a minimised window too, without activating it.
      ShowWindow(window, SW_SHOWNOACTIVATE);
    }
  }
  // Holds the rectangle the real window really has. If the scene moves a minimised window from
  // left 100 to 300, 100 stays recorded; once it is restored, the difference is still there and
  // the window moves.
  platform::Rect rect = shown.rect;
  // A minimised window moves once it is restored.
  if (wanted.rect != shown.rect && !wanted.minimized) {
    const platform::Rect& r = wanted.rect;
    SetWindowPos(window, nullptr, r.left, r.top, r.width(), r.height(), SWP_NOZORDER | SWP_NOACTIVATE);
    rect = r;
  }
  shown = wanted;
  shown.rect = rect;
}

// Walks from the front and puts each window directly behind its predecessor: for A, B, C, B goes
// behind A and C behind B, while A itself is not moved. Where the topmost state changes between
// neighbours, the chain starts afresh.
void WindowHost::restack(const std::vector<platform::WindowHandle>& front_to_back) {
  Applying applying(*this);
  const Hosted* previous = nullptr;
  for (platform::WindowHandle handle : front_to_back) {
    auto it = hosted_.find(handle);
    if (it == hosted_.end()) continue;
    // Each behind the one before it, within its band (topmost or not).
    if (previous && previous->shown.topmost == it->second.shown.topmost) {
      SetWindowPos(it->second.window, previous->window, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }
    previous = &it->second;
  }
}

// A hidden window keeps its old key, so a change made meanwhile is noticed when it is visible
// again. InvalidateRect only marks the area; the drawing follows later with WM_PAINT, outside this
// lock.
void WindowHost::repaint_changed() {
  auto lock = desktop_.lock();
  for (auto& [handle, hosted] : hosted_) {
    const sim::Window* w = desktop_.window(handle);
    if (!w || !w->root || !hosted.shown.visible) continue;
    auto focus = w->focus.lock();
    const std::size_t key = TreePainter::picture_key(*w->root, focus.get());
    if (key == hosted.picture_key) continue;
    hosted.picture_key = key;
    InvalidateRect(hosted.window, nullptr, FALSE);
  }
}

// --- The real windows to the scene ---

LRESULT CALLBACK WindowHost::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The host pointer arrives with WM_NCCREATE and is kept in the window's user data. Messages that
  // Windows sends even earlier find no host and get the default handling.
  if (message == WM_NCCREATE) {
    const auto* params =
        static_cast<const CreateParams*>(reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(params->host));
    params->host->handles_[window] = params->handle;
  }
  auto* host = reinterpret_cast<WindowHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!host) return DefWindowProcW(window, message, wparam, lparam);
  auto it = host->handles_.find(window);
  if (it == host->handles_.end()) return DefWindowProcW(window, message, wparam, lparam);
  const platform::WindowHandle handle = it->second;
  // This is the last message a window receives. The scene handle was copied out beforehand, so the
  // message can still be handled after the entry is erased.
  if (message == WM_NCDESTROY) host->handles_.erase(it);
  // An exception must not pass through the system code that calls a window procedure, so it ends
  // here as a line on stderr and the default handling.
  try {
    return host->handle_message(window, handle, message, wparam, lparam);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wechat-sim: message 0x%x: %s\n", message, e.what());
    return DefWindowProcW(window, message, wparam, lparam);
  }
}

LRESULT WindowHost::handle_message(HWND window, platform::WindowHandle handle, UINT message, WPARAM wparam,
                                   LPARAM lparam) {
  switch (message) {
    case WM_GETOBJECT:
      return serve_automation(window, handle, wparam, lparam);
    case WM_DESTROY:
      // Clients' providers of this window are let go.
      if (const auto& api = UiaCoreApi::get(); api.return_raw_element_provider) {
        api.return_raw_element_provider(window, 0, 0, nullptr);
      }
      return 0;
    case WM_PAINT:
      paint(window, handle);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased, since WM_PAINT fills the whole client area; erasing as
      // well would flicker.
      return 1;
    case WM_ACTIVATE:
      // A minimised window that is activated stays out of the way.
      if (LOWORD(wparam) != WA_INACTIVE && !HIWORD(wparam) && !applying_) real_activation(handle);
      return 0;
    // Since DefWindowProcW does not see this message, Windows sends no WM_SIZE or WM_MOVE, and all
    // placement goes through real_placement().
    case WM_WINDOWPOSCHANGED:
      real_placement(window, handle, *reinterpret_cast<const WINDOWPOS*>(lparam));
      return 0;
    case WM_CLOSE:
      // Closing is the scene's to decide; a window it closes goes with the next step.
      return forward_message(handle, message, wparam, lparam);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
      // Keys reach the window in front; so they must in the scene.
      if (desktop_.foreground_window() != handle) real_activation(handle);
      // The key itself has still to reach the input handling below; only the activation was dealt
      // with here.
      break;
    default:
      break;
  }
  if (input_.handle(window, message, wparam, lparam)) return 0;
  // Messages of the programs' own ranges (a notification icon's callback,
  // say) are the scene's.
  if (message >= WM_USER && message < 0xC000) return forward_message(handle, message, wparam, lparam);
  // Registered window messages, which start at 0xC000, end here along with system messages that
  // nothing above took.
  return DefWindowProcW(window, message, wparam, lparam);
}

// Records the foreground the scene settled on, which need not be this window. The next step then
// sees no change and does not call SetForegroundWindow for an activation that came from the real
// desktop.
void WindowHost::real_activation(platform::WindowHandle handle) {
  desktop_.activate_window(handle);
  auto lock = desktop_.lock();
  shown_foreground_ = desktop_.foreground();
}

// Tells the scene about a placement that the host did not cause. The real window's present state
// is compared with the one last shown, and each difference becomes the matching desktop call.
void WindowHost::real_placement(HWND window, platform::WindowHandle handle, const WINDOWPOS& position) {
  if (applying_) return;
  auto it = hosted_.find(handle);
  if (it == hosted_.end()) return;
  Shown& before = it->second.shown;
  // Starts from the known state, so what is not read below, such as the title, stays as it was.
  Shown real = before;
  real.visible = IsWindowVisible(window) != FALSE;
  real.minimized = IsIconic(window) != FALSE;
  real.topmost = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  // Windows parks a minimised window far off the screen, so its rectangle then says nothing and
  // the last one is kept.
  if (!real.minimized) {
    RECT r;
    if (GetWindowRect(window, &r)) real.rect = rect_of(r);
  }
  // One command covers both flags. A window that was minimised is restored, while one that was
  // only hidden is shown without activation.
  if (real.visible != before.visible || real.minimized != before.minimized) {
    if (!real.visible) {
      desktop_.show_window(handle, ShowCommand::Hide);
    } else if (real.minimized) {
      desktop_.show_window(handle, ShowCommand::ShowMinNoActive);
    } else if (before.minimized) {
      desktop_.show_window(handle, ShowCommand::Restore);
    } else {
      desktop_.show_window(handle, ShowCommand::ShowNA);
    }
  }
  if (!real.minimized && real.rect != before.rect) {
    const platform::Rect& r = real.rect;
    desktop_.set_window_pos(handle, InsertAfter::Top, r.left, r.top, r.width(), r.height(),
                            swp::kNoZOrder | swp::kNoActivate);
  }
  // Without SWP_NOZORDER the stacking may have changed. A switch of the topmost state comes first,
  // as it already moves the window to another band; otherwise the bottom is told as such and any
  // other place as the top.
  if (!(position.flags & SWP_NOZORDER)) {
    if (real.topmost != before.topmost) {
      desktop_.set_window_pos(handle, real.topmost ? InsertAfter::Topmost : InsertAfter::NoTopmost, 0, 0, 0, 0,
                              swp::kNoMove | swp::kNoSize | swp::kNoActivate);
    } else {
      desktop_.set_window_pos(handle, position.hwndInsertAfter == HWND_BOTTOM ? InsertAfter::Bottom : InsertAfter::Top,
                              0, 0, 0, 0, swp::kNoMove | swp::kNoSize | swp::kNoActivate);
    }
  }
  // What the real window shows now; where the scene disagrees, the next
  // step shows the scene's.
  before = real;
}

// InSendMessage is true only while a message sent from another thread is being handled. A message
// taken from the queue has no sender waiting, so 0 is returned for it.
LRESULT WindowHost::forward_message(platform::WindowHandle handle, UINT message, WPARAM wparam, LPARAM lparam) {
  // A sent message waits for the scene's answer; a posted one is queued there.
  if (InSendMessage()) return desktop_.send_message(handle, message, wparam, lparam);
  desktop_.post_message(handle, message, wparam, lparam);
  return 0;
}

LRESULT WindowHost::serve_automation(HWND window, platform::WindowHandle handle, WPARAM wparam, LPARAM lparam) {
  const auto& api = UiaCoreApi::get();
  // The object id is a 32-bit value, so lparam is narrowed before the comparison; its upper half
  // may or may not be sign-extended in a 64-bit process.
  if (static_cast<LONG>(lparam) == UiaRootObjectId && api.return_raw_element_provider) {
    // This shared pointer keeps the tree's root alive after the lock is released. UI Automation
    // can then be called without the lock, which matters because it may call the provider back
    // from other threads.
    std::shared_ptr<sim::Node> root;
    {
      auto lock = desktop_.lock();
      if (const sim::Window* w = desktop_.window(handle)) root = w->root;
    }
    if (root) {
      ElementProvider* provider = ElementProvider::create(providers_, window, root);
      const LRESULT answer = api.return_raw_element_provider(window, wparam, lparam, provider);
      // Drops the reference held here; UI Automation keeps its own for as long as a client uses
      // the provider.
      provider->Release();
      return answer;
    }
  }
  return DefWindowProcW(window, WM_GETOBJECT, wparam, lparam);
}

// BeginPaint and EndPaint run even when the scene no longer has the window, since WM_PAINT would
// keep coming until the area is validated.
void WindowHost::paint(HWND window, platform::WindowHandle handle) {
  PAINTSTRUCT paint_info;
  HDC dc = BeginPaint(window, &paint_info);
  RECT client;
  GetClientRect(window, &client);
  // The client area's corner in screen coordinates, which the painter subtracts from the elements'
  // rectangles.
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  {
    auto lock = desktop_.lock();
    const sim::Window* w = desktop_.window(handle);
    if (w && w->root) {
      auto focus = w->focus.lock();
      // The focused element is framed only while it is alive and belongs to this window.
      const sim::Node* focused = focus && focus->alive() && focus->window() == handle ? focus.get() : nullptr;
      painter_.paint(dc, client, *w->root, focused, origin);
    } else {
      FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
  }
  EndPaint(window, &paint_info);
}

}  // namespace wechat_sim
