// Stand-ins for the other programs of a Windows desktop, for the Windows
// tests: WeChat's windows (run as a copy named weixin.exe), Explorer's
// notification area, a second process reading the clipboard, and a process
// that ends another's children with TerminateProcess.
//   win32_test_helper terminate-children PID CODE
//   weixin.exe wechat [--hidden] [--ignore-tray]
//   win32_test_helper tray HWND CALLBACK UID
//   win32_test_helper clipboard-read FORMAT OUT_FILE
//   win32_test_helper parent-of PID        (prints the parent's process id)
//   win32_test_helper shell-process        (prints the shell window's process id, 0 for none)
//   weixin.exe                             (as started by the agent: wechat)
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr UINT kTrayCallback = WM_APP + 1;
HWND g_main = nullptr;
bool g_ignore_tray = false;

// Calls `visit` with each running process until it returns false; false
// when the process list cannot be read.
template <typename Visit>
bool for_each_process(Visit visit) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more && visit(entry);
       more = Process32NextW(snapshot, &entry)) {
  }
  CloseHandle(snapshot);
  return true;
}

int terminate_children(DWORD parent, UINT code) {
  int ended = 0;
  const bool listed = for_each_process([&](const PROCESSENTRY32W& entry) {
    if (entry.th32ParentProcessID != parent || entry.th32ProcessID == GetCurrentProcessId()) return true;
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
    if (!process) return true;
    if (TerminateProcess(process, code)) {
      WaitForSingleObject(process, 10000);
      ++ended;
    }
    CloseHandle(process);
    return true;
  });
  if (!listed) return 2;
  std::printf("ended %d\n", ended);
  return ended > 0 ? 0 : 1;
}

LRESULT CALLBACK wechat_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // A left click on the icon shows the main window, as WeChat does.
  if (message == kTrayCallback && lparam == WM_LBUTTONUP && !g_ignore_tray) {
    ShowWindow(g_main, SW_SHOWNORMAL);
    return 0;
  }
  if (message == WM_CLOSE && hwnd == g_main) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

ATOM register_class(const wchar_t* name, WNDPROC proc) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = name;
  return RegisterClassW(&window_class);
}

int message_loop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

// WeChat's main window, and the hidden window its tray icon reports to.
int wechat(bool hidden) {
  register_class(L"Qt51514QWindowIcon", wechat_proc);
  register_class(L"Qt51514TrayIconMessageWindowClass", wechat_proc);
  g_main = CreateWindowExW(0, L"Qt51514QWindowIcon", L"\u5fae\u4fe1", WS_OVERLAPPEDWINDOW, 100, 100, 900, 640,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  HWND tray = CreateWindowExW(0, L"Qt51514TrayIconMessageWindowClass", L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (!g_main || !tray) return 2;
  if (!hidden) ShowWindow(g_main, SW_SHOWNORMAL);
  std::printf("%llu %llu %u\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(g_main)),
              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(tray)), kTrayCallback);
  std::fflush(stdout);
  return message_loop();
}

// The usual 64-bit notification-icon record a button's dwData points to.
struct TrayData {
  std::uint64_t hwnd;
  std::uint32_t uid;
  std::uint32_t callback;
  std::uint8_t rest[64];
};

LRESULT CALLBACK tray_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Explorer's taskbar with one notification-area toolbar holding one icon.
int tray(std::uint64_t target, UINT callback, UINT uid) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  register_class(L"Shell_TrayWnd", tray_proc);
  HWND taskbar = CreateWindowExW(0, L"Shell_TrayWnd", L"", WS_OVERLAPPEDWINDOW, 0, 760, 1280, 40, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!taskbar) return 2;
  HWND toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 40, taskbar,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!toolbar) return 3;
  SendMessageW(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  static TrayData data{target, uid, callback, {}};
  TBBUTTON button{};
  button.iBitmap = I_IMAGENONE;
  button.idCommand = 1000;
  button.fsState = TBSTATE_ENABLED;
  button.fsStyle = BTNS_BUTTON;
  button.dwData = reinterpret_cast<DWORD_PTR>(&data);
  if (!SendMessageW(toolbar, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button))) return 4;
  std::printf("ready\n");
  std::fflush(stdout);
  return message_loop();
}

UINT clipboard_format(const std::string& name) {
  if (name == "CF_UNICODETEXT") return CF_UNICODETEXT;
  if (name == "CF_HDROP") return CF_HDROP;
  return RegisterClipboardFormatA(name.c_str());
}

int parent_of(DWORD pid) {
  int status = 1;
  const bool listed = for_each_process([&](const PROCESSENTRY32W& entry) {
    if (entry.th32ProcessID != pid) return true;
    std::printf("%lu\n", static_cast<unsigned long>(entry.th32ParentProcessID));
    status = 0;
    return false;
  });
  return listed ? status : 2;
}

int clipboard_read(const std::string& format_name, const char* out_path) {
  const UINT format = clipboard_format(format_name);
  for (int attempt = 0; attempt < 50 && !OpenClipboard(nullptr); ++attempt) Sleep(20);
  HANDLE data = GetClipboardData(format);
  if (!data) {
    CloseClipboard();
    return 1;
  }
  const void* bytes = GlobalLock(data);
  const SIZE_T size = GlobalSize(data);
  std::ofstream(out_path, std::ios::binary).write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  GlobalUnlock(data);
  CloseClipboard();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string role = argc > 1 ? argv[1] : "";
  if (role == "terminate-children" && argc == 4) {
    return terminate_children(std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10));
  }
  if (role == "shell-process") {
    DWORD pid = 0;
    if (HWND shell = GetShellWindow()) GetWindowThreadProcessId(shell, &pid);
    std::printf("%lu\n", static_cast<unsigned long>(pid));
    return 0;
  }
  if (role == "parent-of" && argc == 3) return parent_of(std::strtoul(argv[2], nullptr, 10));
  if (role == "wechat" || argc == 1) {
    bool hidden = false;
    for (int i = 2; i < argc; ++i) {
      hidden |= std::string(argv[i]) == "--hidden";
      g_ignore_tray |= std::string(argv[i]) == "--ignore-tray";
    }
    return wechat(hidden);
  }
  if (role == "tray" && argc == 5) {
    return tray(std::strtoull(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10),
                std::strtoul(argv[4], nullptr, 10));
  }
  if (role == "clipboard-read" && argc == 4) return clipboard_read(argv[2], argv[3]);
  std::fprintf(stderr, "win32_test_helper: unknown role\n");
  return 2;
}
