#include "platform/win32/win32_processes.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/win32/create_process.h"
#include "platform/win32/system_commands.h"
#include "platform/win32/utf16.h"

namespace platform {
namespace {

std::atomic<bool> g_interrupted{false};

// Set with the flag, so a wait for the interrupt is woken by it.
HANDLE interrupt_event() {
  static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}

BOOL WINAPI on_console_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    g_interrupted = true;
    SetEvent(interrupt_event());
    return TRUE;
  }
  return FALSE;
}

constexpr double kWaitStep = 0.02;
constexpr double kTreeEndLimit = 5.0;
// Exit status given to a process ended from outside.
constexpr UINT kTerminatedStatus = 1;

win32::UniqueHandle open_process(ProcessId pid, DWORD access) {
  if (pid <= 0 || pid > MAXDWORD) return win32::UniqueHandle();
  return win32::UniqueHandle(OpenProcess(access, FALSE, static_cast<DWORD>(pid)));
}

void terminate_process(ProcessId pid) {
  if (auto process = open_process(pid, PROCESS_TERMINATE)) TerminateProcess(process.get(), kTerminatedStatus);
}

std::wstring module_path(HANDLE process) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD size = static_cast<DWORD>(buffer.size());
    if (QueryFullProcessImageNameW(process, 0, buffer.data(), &size)) return std::wstring(buffer.data(), size);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || buffer.size() >= 32768) return L"";
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring own_module_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return L"";
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    if (buffer.size() >= 32768) return L"";
    buffer.resize(buffer.size() * 2);
  }
}

bool has_ended(ProcessId pid) {
  auto process = open_process(pid, SYNCHRONIZE);
  return !process || WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

}  // namespace

ProcessId Win32Processes::spawn(const SpawnOptions& options) {
  win32::UniqueHandle output;
  if (!options.output_file.empty()) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Append-only access: every write of the child lands at the end, beside
    // what other writers append.
    output.reset(CreateFileW(win32::to_utf16(options.output_file).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output) {
      throw std::runtime_error("cannot open " + options.output_file + " (error " + std::to_string(GetLastError()) +
                               ")");
    }
  }
  HANDLE job = options.ends_with_parent && !options.detached ? parent_bound_job() : nullptr;
  auto started = win32::create_process(options.command, output.get(), options.detached, job);
  const ProcessId pid = started.id;
  if (!options.detached) {
    std::lock_guard lock(mutex_);
    children_[pid] = std::move(started.process);
  }
  return pid;
}

HANDLE Win32Processes::parent_bound_job() {
  std::lock_guard lock(mutex_);
  if (!job_) {
    win32::UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Breakaway is allowed so that a program the worker starts for the
    // user (WeChat) can leave the job and outlive the agent.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    // Without a job the child still runs, unbound, as it would where an
    // outer job forbids nesting.
    if (!job || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      return nullptr;
    }
    job_ = std::move(job);
  }
  return job_.get();
}

std::optional<int> Win32Processes::wait(ProcessId child, double timeout_seconds) {
  HANDLE process;
  {
    std::lock_guard lock(mutex_);
    auto it = children_.find(child);
    if (it == children_.end()) {
      throw std::invalid_argument("process " + std::to_string(child) + " is not a child waiting to be collected");
    }
    process = it->second.get();
  }
  Clock& clk = clock();
  const double deadline = clk.monotonic() + timeout_seconds;
  while (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
    const double left = deadline - clk.monotonic();
    if (left <= 0) return std::nullopt;
    clk.sleep(std::min(left, kWaitStep));
  }
  DWORD status = 0;
  GetExitCodeProcess(process, &status);
  std::lock_guard lock(mutex_);
  children_.erase(child);
  return static_cast<int>(status);
}

void Win32Processes::terminate(ProcessId pid) { terminate_process(pid); }

void Win32Processes::kill(ProcessId pid) { terminate_process(pid); }

void Win32Processes::kill_tree(ProcessId pid) {
  if (pid <= 0) return;
  if (!win32::taskkill_tree(pid)) return;
  Clock& clk = clock();
  const double deadline = clk.monotonic() + kTreeEndLimit;
  while (!has_ended(pid) && clk.monotonic() < deadline) clk.sleep(kWaitStep);
}

bool Win32Processes::is_running(ProcessId pid) {
  if (pid <= 0) return false;
  const auto output = win32::tasklist_for(pid);
  return output && output->find(std::to_string(pid)) != std::string::npos;
}

std::string Win32Processes::image_path(ProcessId pid) {
  auto process = open_process(pid, PROCESS_QUERY_LIMITED_INFORMATION);
  return process ? win32::to_utf8(module_path(process.get())) : "";
}

bool Win32Processes::runs_own_program(ProcessId pid) {
  auto process = open_process(pid, PROCESS_QUERY_LIMITED_INFORMATION);
  if (!process) return false;
  const std::wstring theirs = module_path(process.get());
  const std::wstring ours = own_module_path();
  // File names on Windows compare without regard to case.
  return !theirs.empty() &&
         CompareStringOrdinal(theirs.c_str(), static_cast<int>(theirs.size()), ours.c_str(),
                              static_cast<int>(ours.size()), TRUE) == CSTR_EQUAL;
}

std::string Win32Processes::own_executable() { return win32::to_utf8(own_module_path()); }

ProcessId Win32Processes::own_pid() { return GetCurrentProcessId(); }

void Win32Processes::catch_interrupts() {
  ResetEvent(interrupt_event());
  g_interrupted = false;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool Win32Processes::interrupted() { return g_interrupted; }

bool Win32Processes::wait_for_interrupt(double seconds) {
  if (!g_interrupted) {
    WaitForSingleObject(interrupt_event(), static_cast<DWORD>(std::max(0.0, seconds) * 1000));
  }
  return g_interrupted;
}

}  // namespace platform
