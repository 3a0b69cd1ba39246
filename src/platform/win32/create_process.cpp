#include "platform/win32/create_process.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/win32/utf16.h"
#include "platform/windows_command_line.h"

namespace platform::win32 {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + " (error " + std::to_string(GetLastError()) + ")");
}

UniqueHandle open_null_device(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle handle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) fail("cannot open the null device");
  return handle;
}

// The attribute list that limits inheritance to the given handles.
class InheritList {
 public:
  explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) fail("cannot prepare the process attributes");
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list_);
      fail("cannot prepare the process attributes");
    }
  }
  ~InheritList() { DeleteProcThreadAttributeList(list_); }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

StartedProcess create_process(const std::vector<std::string>& command, HANDLE output, bool new_process_group,
                              HANDLE job) {
  if (command.empty()) throw std::invalid_argument("no program to start");
  UniqueHandle input = open_null_device(GENERIC_READ);
  UniqueHandle null_output;
  if (!output) {
    null_output = open_null_device(GENERIC_WRITE);
    output = null_output.get();
  }
  InheritList inherit({input.get(), output});

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = output;
  startup.lpAttributeList = inherit.get();

  std::wstring line = to_utf16(windows_command_line(command));
  DWORD flags = CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
  if (new_process_group) flags |= CREATE_NEW_PROCESS_GROUP;
  if (job) flags |= CREATE_SUSPENDED;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup.StartupInfo,
                      &info)) {
    fail("cannot start " + command.front());
  }
  UniqueHandle process(info.hProcess);
  UniqueHandle thread(info.hThread);
  if (job) {
    // An outer job that forbids nesting leaves the process outside ours: it
    // then runs unbound rather than not at all.
    AssignProcessToJobObject(job, process.get());
    ResumeThread(thread.get());
  }
  return StartedProcess{std::move(process), info.dwProcessId};
}

std::string run_captured(const std::vector<std::string>& command, double limit_seconds) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) fail("cannot create a pipe");
  UniqueHandle reader(read_end);
  UniqueHandle writer(write_end);
  SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);

  StartedProcess started = create_process(command, writer.get(), false);
  writer.reset();  // the child holds the only write end now
  Clock& clk = clock();
  const double deadline = clk.monotonic() + limit_seconds;
  const auto give_up_when_late = [&] {
    if (clk.monotonic() < deadline) return;
    TerminateProcess(started.process.get(), 1);
    throw std::runtime_error(command.front() + " did not end within " + std::to_string(limit_seconds) + " s");
  };
  std::string output;
  char buffer[4096];
  // The pipe is only read when it holds something, so that a command that
  // hangs (or a grandchild that keeps the write end) cannot hold this
  // thread past the limit.
  for (;;) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(reader.get(), nullptr, 0, nullptr, &waiting, nullptr)) break;  // closed: all read
    if (waiting > 0) {
      DWORD got = 0;
      if (!ReadFile(reader.get(), buffer, std::min<DWORD>(waiting, sizeof buffer), &got, nullptr) || got == 0) break;
      output.append(buffer, got);
      continue;
    }
    if (WaitForSingleObject(started.process.get(), 0) == WAIT_OBJECT_0) {
      // Ended: take what it wrote last, which may arrive after the check.
      if (PeekNamedPipe(reader.get(), nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) continue;
      break;
    }
    give_up_when_late();
    clk.sleep(0.01);
  }
  while (WaitForSingleObject(started.process.get(), 0) == WAIT_TIMEOUT) {
    give_up_when_late();
    clk.sleep(0.01);
  }
  return output;
}

}  // namespace platform::win32
