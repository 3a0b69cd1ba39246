#pragma once
// Finding WeChat's main window among the top-level windows, restarting
// WeChat, and the small window operations the connection uses. None of
// these raise: a failure answers "", false or absent.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop_types.h"

namespace vexel {

using platform::ProcessId;
using platform::WindowHandle;

// Full path of the process's executable; "" on any failure.
std::string _get_process_image_name(ProcessId pid);

// Lower-cased file name of an executable path ("C:\\A\\WeChat.exe" ->
// "wechat.exe").
std::string executable_name(std::string_view exe_path);

// How much a top-level window looks like WeChat's main window: +100 for
// WeChat's executable, -200 for its auxiliary "wechatappex.exe", +30 for a
// class name beginning "Qt", +10 for "微信" in the title, -20 when hidden.
int _wechat_window_score(WindowHandle hwnd, std::string_view title, std::string_view class_name,
                         std::string_view exe_path);

// WeChat's main window: the best-scoring candidate (first enumerated among
// equals), else the first "Qt51514QWindowIcon" window, else the first
// window titled exactly "微信"; absent when there is none.
std::optional<WindowHandle> find_wechat_window();

// The visible top-level windows of WeChat's own process (not its auxiliary
// one), in enumeration order; empty when WeChat is not running.
std::vector<WindowHandle> wechat_process_windows();

// Ends the window's process tree and starts its executable again; true once
// that has been carried out.
bool restart_wechat_process(WindowHandle hwnd);

// Restores and raises the window; true when it became the foreground one.
bool bring_window_to_front(WindowHandle hwnd);
std::string get_window_title(WindowHandle hwnd);
std::string get_window_class(WindowHandle hwnd);
bool is_window_visible(WindowHandle hwnd);
bool minimize_window(WindowHandle hwnd);

}  // namespace vexel
