#include "platform/win32/system_commands.h"

#include <windows.h>

#include <stdexcept>
#include <vector>

#include "platform/win32/create_process.h"
#include "platform/win32/utf16.h"

namespace platform::win32 {

std::string system_program(const char* file) {
  std::vector<wchar_t> folder(MAX_PATH);
  UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  if (length >= folder.size()) {
    folder.resize(length + 1);
    length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  }
  if (length == 0 || length >= folder.size()) throw std::runtime_error("cannot find the system folder");
  return to_utf8(std::wstring(folder.data(), length)) + "\\" + file;
}

bool taskkill_tree(ProcessId pid, double limit_seconds) {
  if (pid <= 0) return false;
  try {
    run_captured({system_program("taskkill.exe"), "/PID", std::to_string(pid), "/T", "/F"}, limit_seconds);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<std::string> tasklist_for(ProcessId pid, double limit_seconds) {
  try {
    return run_captured({system_program("tasklist.exe"), "/FI", "PID eq " + std::to_string(pid), "/NH"}, limit_seconds);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace platform::win32
