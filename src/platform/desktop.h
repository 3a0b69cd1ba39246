#pragma once
// Win32 operations used above the platform boundary, in the code's own
// terms. Each mirrors one Win32 call, so the Windows backend is a direct
// mapping and the simulated desktop models exactly what the code can see.
// Queries of a window that does not exist answer "", 0 or false, as Win32
// does; only the registry and window rectangles report failures as errors.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/desktop_types.h"

namespace platform {

using Bytes = std::vector<std::uint8_t>;

// A desktop call that failed, with the system's error text.
class DesktopError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Opening or using an HKEY_CURRENT_USER key failed. The message is the
// system's error text.
class RegistryAccessError : public std::runtime_error {
 public:
  RegistryAccessError(const std::string& message, bool access_denied)
      : std::runtime_error(message), access_denied_(access_denied) {}
  bool access_denied() const { return access_denied_; }

 private:
  bool access_denied_;
};

// ShowWindow commands (SW_*).
enum class ShowCommand : int {
  Hide = 0,
  ShowNormal = 1,
  ShowMinimized = 2,
  Maximize = 3,
  ShowNoActivate = 4,
  Show = 5,
  Minimize = 6,
  ShowMinNoActive = 7,
  ShowNA = 8,
  Restore = 9,
};

// SetWindowPos placement (HWND_TOP, HWND_BOTTOM, HWND_TOPMOST, HWND_NOTOPMOST).
enum class InsertAfter { Top, Bottom, Topmost, NoTopmost };

// SetWindowPos flags (SWP_*).
namespace swp {
constexpr unsigned kNoSize = 0x0001;
constexpr unsigned kNoMove = 0x0002;
constexpr unsigned kNoZOrder = 0x0004;
constexpr unsigned kNoActivate = 0x0010;
constexpr unsigned kShowWindow = 0x0040;
constexpr unsigned kHideWindow = 0x0080;
}  // namespace swp

// Window messages (WM_*) sent or posted to other programs' windows.
namespace wm {
constexpr unsigned kClose = 0x0010;
}  // namespace wm

// Virtual-key codes (VK_*); letters and digits are their ASCII capitals.
namespace vk {
constexpr std::uint8_t kBack = 0x08;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kReturn = 0x0D;
constexpr std::uint8_t kShift = 0x10;
constexpr std::uint8_t kControl = 0x11;
constexpr std::uint8_t kMenu = 0x12;  // Alt
constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kSpace = 0x20;
constexpr std::uint8_t kPrior = 0x21;  // Page Up
constexpr std::uint8_t kNext = 0x22;   // Page Down
constexpr std::uint8_t kEnd = 0x23;
constexpr std::uint8_t kHome = 0x24;
constexpr std::uint8_t kLeft = 0x25;
constexpr std::uint8_t kUp = 0x26;
constexpr std::uint8_t kRight = 0x27;
constexpr std::uint8_t kDown = 0x28;
constexpr std::uint8_t kInsert = 0x2D;
constexpr std::uint8_t kDelete = 0x2E;
constexpr std::uint8_t kLWin = 0x5B;
constexpr std::uint8_t kF1 = 0x70;
}  // namespace vk

// mouse_event flags (MOUSEEVENTF_*).
namespace mouse {
constexpr unsigned kLeftDown = 0x0002;
constexpr unsigned kLeftUp = 0x0004;
constexpr unsigned kRightDown = 0x0008;
constexpr unsigned kRightUp = 0x0010;
constexpr unsigned kWheel = 0x0800;
// One notch of the wheel; positive scrolls up (away from the user).
constexpr int kWheelDelta = 120;
}  // namespace mouse

// Standard clipboard formats (CF_*).
namespace clipboard_format {
constexpr unsigned kText = 1;
constexpr unsigned kUnicodeText = 13;
constexpr unsigned kHDrop = 15;
}  // namespace clipboard_format

// A value under a registry key: a REG_DWORD number, a REG_SZ text or other
// bytes.
using RegistryValue = std::variant<std::uint32_t, std::string, Bytes>;

// An open HKEY_CURRENT_USER key, closed when the object goes.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // Absent when the value does not exist; throws RegistryAccessError on
  // any other failure.
  virtual std::optional<RegistryValue> query_value(const std::string& name) = 0;
  // Writes a REG_DWORD; throws RegistryAccessError.
  virtual void set_dword(const std::string& name, std::uint32_t value) = 0;
};

// Another process opened for its memory (OpenProcess with query, VM
// operation, read and write access), closed when the object goes.
class ProcessMemory {
 public:
  virtual ~ProcessMemory() = default;
  // VirtualAllocEx of committed read-write memory; 0 on failure.
  virtual std::uint64_t allocate(std::size_t size) = 0;
  // VirtualFreeEx (MEM_RELEASE).
  virtual bool free(std::uint64_t address) = 0;
  // ReadProcessMemory of exactly `size` bytes; absent when the address is 0
  // or the read fails or comes back short.
  virtual std::optional<Bytes> read(std::uint64_t address, std::size_t size) = 0;
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // --- Windows ---
  // EnumWindows: top-level windows, front to back.
  virtual std::vector<WindowHandle> enum_windows() = 0;
  // EnumChildWindows: every descendant window of `parent`, in order.
  virtual std::vector<WindowHandle> enum_child_windows(WindowHandle parent) = 0;
  virtual bool is_window(WindowHandle window) = 0;
  // GetWindowText; "" when it has none.
  virtual std::string window_text(WindowHandle window) = 0;
  // GetClassName; "" on failure.
  virtual std::string class_name(WindowHandle window) = 0;
  // IsWindowVisible (the visible style).
  virtual bool is_window_visible(WindowHandle window) = 0;
  // IsIconic (minimised).
  virtual bool is_iconic(WindowHandle window) = 0;
  // GetWindowRect; throws DesktopError with the system's text on failure.
  virtual Rect window_rect(WindowHandle window) = 0;
  // GetWindowThreadProcessId; 0 on failure.
  virtual ProcessId window_process_id(WindowHandle window) = 0;
  // FindWindow: the first top-level window with this class and/or title
  // (an absent one matches any); 0 when none.
  virtual WindowHandle find_window(const std::optional<std::string>& class_name,
                                   const std::optional<std::string>& title) = 0;
  virtual WindowHandle foreground_window() = 0;

  // ShowWindow; true when the command was carried out (the window exists).
  virtual bool show_window(WindowHandle window, ShowCommand command) = 0;
  // SetForegroundWindow; false when the system refused.
  virtual bool set_foreground_window(WindowHandle window) = 0;
  virtual bool bring_window_to_top(WindowHandle window) = 0;
  // SetWindowPos with `swp` flags.
  virtual bool set_window_pos(WindowHandle window, InsertAfter insert_after, int x, int y,
                              int width, int height, unsigned flags) = 0;

  // --- Messages ---
  // SendMessage: waits for the window to handle it and gives its result.
  virtual std::intptr_t send_message(WindowHandle window, unsigned message,
                                     std::uintptr_t wparam, std::intptr_t lparam) = 0;
  // PostMessage: queues it; false when the window does not exist.
  virtual bool post_message(WindowHandle window, unsigned message, std::uintptr_t wparam,
                            std::intptr_t lparam) = 0;

  // --- Processes ---
  // QueryFullProcessImageName (Win32 path form); "" on any failure.
  virtual std::string process_image_path(ProcessId pid) = 0;
  // Null when the process cannot be opened.
  virtual std::unique_ptr<ProcessMemory> open_process_memory(ProcessId pid) = 0;
  // GetFileAttributes: a file (not a folder) exists at the path.
  virtual bool file_exists(const std::string& path) = 0;
  // `taskkill /PID <pid> /T /F` with its output dropped and its exit code
  // ignored; false when it could not be run or took longer than the limit.
  virtual bool kill_process_tree(ProcessId pid, double timeout_seconds) = 0;
  // Starts the program without arguments or console window, its output
  // discarded, without waiting for it; false when it cannot be started.
  virtual bool start_program(const std::string& image_path) = 0;

  // --- Raw input (to whatever window is in front) ---
  // keybd_event for a virtual key.
  virtual void key_event(std::uint8_t virtual_key, bool key_up) = 0;
  // SendInput of one Unicode character (KEYEVENTF_UNICODE), down or up.
  virtual void unicode_key_event(char32_t character, bool key_up) = 0;
  // mouse_event at the cursor with `mouse` flags; `wheel_delta` for kWheel.
  // Left is the primary button and right the secondary one, whichever
  // physical buttons the user has set for them.
  virtual void mouse_event(unsigned flags, int wheel_delta = 0) = 0;
  virtual bool set_cursor_pos(int x, int y) = 0;
  virtual Point cursor_pos() = 0;

  // --- Clipboard ---
  // OpenClipboard with no owner window; false when another program holds it.
  virtual bool open_clipboard() = 0;
  virtual bool close_clipboard() = 0;
  // Needs the clipboard open.
  virtual bool empty_clipboard() = 0;
  // SetClipboardData; needs the clipboard open. CF_UNICODETEXT data is
  // UTF-16LE with its terminating zero.
  virtual bool set_clipboard_data(unsigned format, const Bytes& data) = 0;
  // GetClipboardData; needs the clipboard open; absent when not offered.
  virtual std::optional<Bytes> clipboard_data(unsigned format) = 0;
  virtual bool is_clipboard_format_available(unsigned format) = 0;
  // RegisterClipboardFormat: the same id for the same name; 0 on failure.
  virtual unsigned register_clipboard_format(const std::string& name) = 0;

  // --- Registry (HKEY_CURRENT_USER) ---
  // RegOpenKeyEx of an existing key (never created), for reading and, with
  // `writable`, writing. Throws RegistryAccessError when it fails.
  virtual std::unique_ptr<RegistryKey> open_user_key(const std::string& path, bool writable) = 0;

  // --- Accessibility ---
  // SystemParametersInfo SPI_GETSCREENREADER.
  virtual bool screen_reader_flag() = 0;
  // SystemParametersInfo SPI_SETSCREENREADER, saved and broadcast.
  virtual bool set_screen_reader_flag(bool on) = 0;
};

// Holds the clipboard open for one scope (OpenClipboard ... CloseClipboard
// on every path).
class ClipboardSession {
 public:
  explicit ClipboardSession(Desktop& desktop) : desktop_(desktop), open_(desktop.open_clipboard()) {}
  ~ClipboardSession() {
    if (open_) desktop_.close_clipboard();
  }
  ClipboardSession(const ClipboardSession&) = delete;
  ClipboardSession& operator=(const ClipboardSession&) = delete;
  bool is_open() const { return open_; }

 private:
  Desktop& desktop_;
  bool open_;
};

// UTF-8 text to CF_UNICODETEXT bytes (UTF-16LE with its terminating zero)
// and back (up to the first zero character).
Bytes unicode_text_bytes(std::string_view utf8);
std::string text_from_unicode_bytes(const Bytes& data);

}  // namespace platform
