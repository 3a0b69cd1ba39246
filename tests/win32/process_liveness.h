#pragma once
// Whether a process is still running, straight from the kernel, so tests
// can check the backend's own answers against it.
#include <windows.h>

#include "platform/processes.h"

namespace win32_test {

inline bool alive(platform::ProcessId pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return false;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

}  // namespace win32_test
