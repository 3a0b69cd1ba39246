#include "platform/win32/win32_desktop.h"

#include <windows.h>

#include <cstring>

#include "platform/win32/create_process.h"
#include "platform/win32/start_outside_tree.h"
#include "platform/win32/system_commands.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/utf16.h"

namespace platform::win32 {
namespace {

HWND to_hwnd(WindowHandle handle) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle)); }
WindowHandle from_hwnd(HWND hwnd) { return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(hwnd)); }

BOOL CALLBACK collect_window(HWND hwnd, LPARAM out) {
  reinterpret_cast<std::vector<WindowHandle>*>(out)->push_back(from_hwnd(hwnd));
  return TRUE;
}

HWND insert_after_handle(InsertAfter insert_after) {
  switch (insert_after) {
    case InsertAfter::Top:
      return HWND_TOP;
    case InsertAfter::Bottom:
      return HWND_BOTTOM;
    case InsertAfter::Topmost:
      return HWND_TOPMOST;
    case InsertAfter::NoTopmost:
      return HWND_NOTOPMOST;
  }
  return HWND_TOP;
}

// Keys that sit on the extended part of the keyboard need the flag, or the
// target sees the numeric keypad's key instead.
bool is_extended_key(std::uint8_t key) {
  switch (key) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE:
    case VK_LWIN:
      return true;
    default:
      return false;
  }
}

// The same presses and releases on the other button.
unsigned swap_buttons(unsigned flags) {
  unsigned out = flags & ~(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP | MOUSEEVENTF_RIGHTDOWN | MOUSEEVENTF_RIGHTUP);
  if (flags & MOUSEEVENTF_LEFTDOWN) out |= MOUSEEVENTF_RIGHTDOWN;
  if (flags & MOUSEEVENTF_LEFTUP) out |= MOUSEEVENTF_RIGHTUP;
  if (flags & MOUSEEVENTF_RIGHTDOWN) out |= MOUSEEVENTF_LEFTDOWN;
  if (flags & MOUSEEVENTF_RIGHTUP) out |= MOUSEEVENTF_LEFTUP;
  return out;
}

class Win32ProcessMemory : public ProcessMemory {
 public:
  explicit Win32ProcessMemory(UniqueHandle process) : process_(std::move(process)) {}

  std::uint64_t allocate(std::size_t size) override {
    void* address = VirtualAllocEx(process_.get(), nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    return reinterpret_cast<std::uintptr_t>(address);
  }

  bool free(std::uint64_t address) override {
    return VirtualFreeEx(process_.get(), reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), 0,
                         MEM_RELEASE) != 0;
  }

  std::optional<Bytes> read(std::uint64_t address, std::size_t size) override {
    if (address == 0) return std::nullopt;
    Bytes out(size);
    SIZE_T got = 0;
    if (!ReadProcessMemory(process_.get(), reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)),
                           out.data(), size, &got) ||
        got != size) {
      return std::nullopt;
    }
    return out;
  }

 private:
  UniqueHandle process_;
};

class Win32RegistryKey : public RegistryKey {
 public:
  explicit Win32RegistryKey(HKEY key) : key_(key) {}
  ~Win32RegistryKey() override { RegCloseKey(key_); }
  Win32RegistryKey(const Win32RegistryKey&) = delete;
  Win32RegistryKey& operator=(const Win32RegistryKey&) = delete;

  std::optional<RegistryValue> query_value(const std::string& name) override {
    const std::wstring wide = to_utf16(name);
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key_, wide.c_str(), nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (status != ERROR_SUCCESS) fail(status);
    Bytes data(size);
    status = RegQueryValueExW(key_, wide.c_str(), nullptr, &type, data.data(), &size);
    if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (status != ERROR_SUCCESS) fail(status);
    data.resize(size);
    if (type == REG_DWORD && data.size() >= 4) {
      std::uint32_t value = 0;
      std::memcpy(&value, data.data(), 4);
      return RegistryValue(value);
    }
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      std::wstring text(data.size() / sizeof(wchar_t), L'\0');
      std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      return RegistryValue(to_utf8(text));
    }
    return RegistryValue(std::move(data));
  }

  void set_dword(const std::string& name, std::uint32_t value) override {
    const std::wstring wide = to_utf16(name);
    const LSTATUS status =
        RegSetValueExW(key_, wide.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    if (status != ERROR_SUCCESS) fail(status);
  }

 private:
  [[noreturn]] static void fail(LSTATUS status) {
    throw RegistryAccessError(system_error_text(static_cast<unsigned long>(status)), status == ERROR_ACCESS_DENIED);
  }
  HKEY key_;
};

// Memory handed to SetClipboardData belongs to the system once the call
// succeeds; until then this owner frees it.
class GlobalBlock {
 public:
  explicit GlobalBlock(std::size_t size) : handle_(GlobalAlloc(GMEM_MOVEABLE, size == 0 ? 1 : size)) {}
  ~GlobalBlock() {
    if (handle_) GlobalFree(handle_);
  }
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  HGLOBAL get() const { return handle_; }
  HGLOBAL release() {
    HGLOBAL h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  HGLOBAL handle_;
};

}  // namespace

std::string system_error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length && buffer ? std::wstring(buffer, length) : L"";
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  if (text.empty()) return "error " + std::to_string(code);
  return to_utf8(text);
}

// --- Windows ---

std::vector<WindowHandle> Win32Desktop::enum_windows() {
  std::vector<WindowHandle> out;
  EnumWindows(collect_window, reinterpret_cast<LPARAM>(&out));
  return out;
}

std::vector<WindowHandle> Win32Desktop::enum_child_windows(WindowHandle parent) {
  std::vector<WindowHandle> out;
  EnumChildWindows(to_hwnd(parent), collect_window, reinterpret_cast<LPARAM>(&out));
  return out;
}

bool Win32Desktop::is_window(WindowHandle window) { return window != 0 && IsWindow(to_hwnd(window)); }

std::string Win32Desktop::window_text(WindowHandle window) {
  const int length = GetWindowTextLengthW(to_hwnd(window));
  if (length <= 0) return "";
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(to_hwnd(window), text.data(), length + 1);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return to_utf8(text);
}

std::string Win32Desktop::class_name(WindowHandle window) {
  wchar_t buffer[256];
  const int got = GetClassNameW(to_hwnd(window), buffer, 256);
  return got > 0 ? to_utf8(std::wstring_view(buffer, static_cast<std::size_t>(got))) : "";
}

bool Win32Desktop::is_window_visible(WindowHandle window) { return IsWindowVisible(to_hwnd(window)) != 0; }

bool Win32Desktop::is_iconic(WindowHandle window) { return IsIconic(to_hwnd(window)) != 0; }

Rect Win32Desktop::window_rect(WindowHandle window) {
  RECT r;
  if (!GetWindowRect(to_hwnd(window), &r)) throw DesktopError(system_error_text(GetLastError()));
  return {r.left, r.top, r.right, r.bottom};
}

ProcessId Win32Desktop::window_process_id(WindowHandle window) {
  DWORD pid = 0;
  if (!GetWindowThreadProcessId(to_hwnd(window), &pid)) return 0;
  return pid;
}

WindowHandle Win32Desktop::find_window(const std::optional<std::string>& cls, const std::optional<std::string>& title) {
  const std::wstring wide_class = cls ? to_utf16(*cls) : L"";
  const std::wstring wide_title = title ? to_utf16(*title) : L"";
  return from_hwnd(FindWindowW(cls ? wide_class.c_str() : nullptr, title ? wide_title.c_str() : nullptr));
}

WindowHandle Win32Desktop::foreground_window() { return from_hwnd(GetForegroundWindow()); }

bool Win32Desktop::show_window(WindowHandle window, ShowCommand command) {
  // ShowWindow answers whether the window was visible before, not whether
  // it worked; the only failure is a handle that is not a window.
  if (!is_window(window)) return false;
  ShowWindow(to_hwnd(window), static_cast<int>(command));
  return true;
}

bool Win32Desktop::set_foreground_window(WindowHandle window) {
  const HWND target = to_hwnd(window);
  if (SetForegroundWindow(target)) return true;
  // Refused to a background process: with this thread's input attached to
  // that of the window in front, the call counts as made by its thread.
  const HWND front = GetForegroundWindow();
  const DWORD front_thread = front ? GetWindowThreadProcessId(front, nullptr) : 0;
  const DWORD own_thread = GetCurrentThreadId();
  if (front_thread == 0 || front_thread == own_thread) return false;
  if (!AttachThreadInput(own_thread, front_thread, TRUE)) return false;
  const bool taken = SetForegroundWindow(target) != 0;
  AttachThreadInput(own_thread, front_thread, FALSE);
  return taken;
}

bool Win32Desktop::bring_window_to_top(WindowHandle window) { return BringWindowToTop(to_hwnd(window)) != 0; }

bool Win32Desktop::set_window_pos(WindowHandle window, InsertAfter insert_after, int x, int y, int width,
                                  int height, unsigned flags) {
  return SetWindowPos(to_hwnd(window), insert_after_handle(insert_after), x, y, width, height, flags) != 0;
}

// --- Messages ---

std::intptr_t Win32Desktop::send_message(WindowHandle window, unsigned message, std::uintptr_t wparam,
                                         std::intptr_t lparam) {
  // A hung receiver (Explorer, for the tray toolbars) must not hang the
  // agent: give up after a few seconds with 0, as for a failed message.
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(to_hwnd(window), message, wparam, lparam, SMTO_ABORTIFHUNG | SMTO_BLOCK, 5000,
                           &result)) {
    return 0;
  }
  return static_cast<std::intptr_t>(result);
}

bool Win32Desktop::post_message(WindowHandle window, unsigned message, std::uintptr_t wparam,
                                std::intptr_t lparam) {
  return PostMessageW(to_hwnd(window), message, wparam, lparam) != 0;
}

// --- Processes ---

std::string Win32Desktop::process_image_path(ProcessId pid) {
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
  if (!process) return "";
  wchar_t buffer[1024];
  DWORD size = 1024;
  if (!QueryFullProcessImageNameW(process.get(), 0, buffer, &size)) return "";
  return to_utf8(std::wstring_view(buffer, size));
}

std::unique_ptr<ProcessMemory> Win32Desktop::open_process_memory(ProcessId pid) {
  const DWORD access = PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE;
  UniqueHandle process(OpenProcess(access, FALSE, static_cast<DWORD>(pid)));
  if (!process) return nullptr;
  return std::make_unique<Win32ProcessMemory>(std::move(process));
}

bool Win32Desktop::file_exists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(to_utf16(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32Desktop::kill_process_tree(ProcessId pid, double timeout_seconds) {
  return taskkill_tree(pid, timeout_seconds);
}

bool Win32Desktop::start_program(const std::string& image_path) {
  // Outside the agent's tree and job, so that stopping the agent leaves it
  // running; only where neither can be left, as the agent's own child.
  if (start_outside_process_tree(image_path)) return true;
  if (start_outside_agent_job(image_path)) return true;
  try {
    create_process({image_path}, nullptr, false);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// --- Raw input ---

void Win32Desktop::key_event(std::uint8_t virtual_key, bool key_up) {
  DWORD flags = key_up ? KEYEVENTF_KEYUP : 0;
  if (is_extended_key(virtual_key)) flags |= KEYEVENTF_EXTENDEDKEY;
  keybd_event(virtual_key, static_cast<BYTE>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC)), flags, 0);
}

void Win32Desktop::unicode_key_event(char32_t character, bool key_up) {
  wchar_t units[2];
  int count = 1;
  if (character >= 0x10000) {
    const char32_t v = character - 0x10000;
    units[0] = static_cast<wchar_t>(0xD800 + (v >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
    count = 2;
  } else {
    units[0] = static_cast<wchar_t>(character);
  }
  INPUT inputs[2] = {};
  for (int i = 0; i < count; ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wScan = static_cast<WORD>(units[i]);
    inputs[i].ki.dwFlags = KEYEVENTF_UNICODE | (key_up ? KEYEVENTF_KEYUP : 0);
  }
  SendInput(static_cast<UINT>(count), inputs, sizeof(INPUT));
}

void Win32Desktop::mouse_event(unsigned flags, int wheel_delta) {
  // The interface's buttons are the primary and secondary ones; mouse_event
  // presses physical buttons, and with the buttons swapped for the left
  // hand the primary one is the physical right button.
  if (GetSystemMetrics(SM_SWAPBUTTON) != 0) flags = swap_buttons(flags);
  ::mouse_event(flags, 0, 0, static_cast<DWORD>(wheel_delta), 0);
}

bool Win32Desktop::set_cursor_pos(int x, int y) { return SetCursorPos(x, y) != 0; }

Point Win32Desktop::cursor_pos() {
  POINT p{0, 0};
  GetCursorPos(&p);
  return {p.x, p.y};
}

// --- Clipboard ---

bool Win32Desktop::open_clipboard() { return OpenClipboard(nullptr) != 0; }
bool Win32Desktop::close_clipboard() { return CloseClipboard() != 0; }
bool Win32Desktop::empty_clipboard() { return EmptyClipboard() != 0; }

bool Win32Desktop::set_clipboard_data(unsigned format, const Bytes& data) {
  GlobalBlock block(data.size());
  if (!block.get()) return false;
  void* target = GlobalLock(block.get());
  if (!target) return false;
  if (!data.empty()) std::memcpy(target, data.data(), data.size());
  GlobalUnlock(block.get());
  if (!SetClipboardData(format, block.get())) return false;
  block.release();
  return true;
}

std::optional<Bytes> Win32Desktop::clipboard_data(unsigned format) {
  HANDLE handle = GetClipboardData(format);
  if (!handle) return std::nullopt;
  const SIZE_T size = GlobalSize(handle);
  const void* source = GlobalLock(handle);
  if (!source) return std::nullopt;
  Bytes out(static_cast<const std::uint8_t*>(source), static_cast<const std::uint8_t*>(source) + size);
  GlobalUnlock(handle);
  return out;
}

bool Win32Desktop::is_clipboard_format_available(unsigned format) { return IsClipboardFormatAvailable(format) != 0; }

unsigned Win32Desktop::register_clipboard_format(const std::string& name) {
  return RegisterClipboardFormatW(to_utf16(name).c_str());
}

// --- Registry and accessibility ---

std::unique_ptr<RegistryKey> Win32Desktop::open_user_key(const std::string& path, bool writable) {
  HKEY key = nullptr;
  const REGSAM access = KEY_READ | (writable ? KEY_WRITE : 0);
  const LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, to_utf16(path).c_str(), 0, access, &key);
  if (status != ERROR_SUCCESS) {
    throw RegistryAccessError(system_error_text(static_cast<unsigned long>(status)), status == ERROR_ACCESS_DENIED);
  }
  return std::make_unique<Win32RegistryKey>(key);
}

bool Win32Desktop::screen_reader_flag() {
  BOOL on = FALSE;
  SystemParametersInfoW(SPI_GETSCREENREADER, 0, &on, 0);
  return on != FALSE;
}

bool Win32Desktop::set_screen_reader_flag(bool on) {
  return SystemParametersInfoW(SPI_SETSCREENREADER, on ? 1 : 0, nullptr, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE) != 0;
}

}  // namespace platform::win32
