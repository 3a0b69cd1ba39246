// The other processes of the process tests, one program in several roles:
//   (named tasklist.exe or taskkill.exe)  prints its command line: a planted
//                                          look-alike of a system command
//   (no arguments, KESU_STAND_IN_PID_FILE set)  a program the agent starts
//                                          for the user: writes its id, waits
//   supervise HOW IMAGE    starts `work HOW IMAGE` in its kill-on-close job,
//                          as the supervisor starts its worker, then waits
//   work HOW IMAGE         starts IMAGE as the worker's fallback would
//                          (HOW: outside-job, or child as before), then waits
//   sleep SECONDS          a command that hangs
//   hold-clipboard SECONDS READY_FILE  keeps the clipboard open that long,
//                          as clipboard history does; READY_FILE once held
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/win32/create_process.h"
#include "platform/win32/start_outside_tree.h"
#include "platform/win32/utf16.h"

namespace {

std::wstring own_file_name() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring full = path;
  return full.substr(full.find_last_of(L"\\/") + 1);
}

bool named(const wchar_t* name) {
  return CompareStringOrdinal(own_file_name().c_str(), -1, name, -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

int main(int argc, char** argv) {
  if (named(L"tasklist.exe") || named(L"taskkill.exe")) {
    std::printf("%s\n", platform::win32::to_utf8(GetCommandLineW()).c_str());
    return 0;
  }
  const std::string role = argc > 1 ? argv[1] : "";
  if (role.empty()) {
    const char* pid_file = std::getenv("KESU_STAND_IN_PID_FILE");
    if (!pid_file) return 2;
    std::ofstream(pid_file) << GetCurrentProcessId();
    Sleep(60000);
    return 0;
  }
  if (role == "supervise" && argc == 4) {
    auto& processes = platform::native_processes();
    processes.spawn(platform::SpawnOptions{
        .command = {processes.own_executable(), "work", argv[2], argv[3]}, .ends_with_parent = true});
    Sleep(120000);
    return 0;
  }
  if (role == "work" && argc == 4) {
    const std::string how = argv[2];
    bool started = false;
    if (how == "outside-job") {
      started = platform::win32::start_outside_agent_job(argv[3]);
    } else {
      try {
        platform::win32::create_process({argv[3]}, nullptr, false);
        started = true;
      } catch (const std::exception&) {
      }
    }
    if (!started) return 1;
    Sleep(120000);
    return 0;
  }
  if (role == "hold-clipboard" && argc == 4) {
    // Held for a window, as programs hold it: Wine lets two openings
    // without a window share it.
    HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!owner || !OpenClipboard(owner)) return 1;
    std::ofstream(argv[3]) << "held";
    Sleep(static_cast<DWORD>(std::atof(argv[2]) * 1000));
    CloseClipboard();
    return 0;
  }
  if (role == "sleep" && argc == 3) {
    Sleep(static_cast<DWORD>(std::atof(argv[2]) * 1000));
    return 0;
  }
  return 2;
}
