/*
 * Compares the path of the running executable with the wanted one and, when they differ, copies
 * the executable there, starts the copy suspended, ties it to a job object and waits for its exit
 * code. In the copy the same call returns no value, because the paths match or the inherited
 * environment marker is set, and the program goes on. The marker must be set before the process is
 * created, and the job assigned before its first thread runs.
 */
#include "image_identity.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "platform/win32/unique_handle.h"
#include "platform/win32/utf16.h"

namespace wechat_sim {
namespace {

using platform::win32::UniqueHandle;
namespace fs = std::filesystem;

// Set for the copy: a copy whose path still reads as different (another
// spelling of the same file) must not copy itself again, and again.
constexpr const wchar_t* kCopyMarker = L"KESU_WECHAT_SIM_COPY";

// A truncated result has the length of the buffer, so only a length below the buffer's size proves
// that the path is whole. Otherwise the buffer doubles and the call is repeated: 260, 520, 1040
// characters and so on.
std::wstring own_path() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw std::runtime_error("cannot read this program's path");
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Full, long-name form, for comparing two spellings of a path.
std::wstring canonical(const std::wstring& path) {
  // The sizing call counts the terminating null and the filling call does not, so the second
  // resize drops it: `C:\a.exe` needs 9 characters and ends as 8.
  std::wstring full(GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
  if (full.empty()) return path;
  full.resize(GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
  std::wstring long_form(GetLongPathNameW(full.c_str(), nullptr, 0), L'\0');
  // The long form can be had only for a path that exists. Before the first copy the target may
  // not, and its full form is compared instead.
  if (long_form.empty()) return full;
  long_form.resize(GetLongPathNameW(full.c_str(), long_form.data(), static_cast<DWORD>(long_form.size())));
  return long_form;
}

bool same_path(const std::wstring& a, const std::wstring& b) {
  const std::wstring x = canonical(a), y = canonical(b);
  return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()), TRUE) ==
         CSTR_EQUAL;
}

// The four-iterator std::equal also requires both files to end together, so a file that is only
// the beginning of the other differs. A file that cannot be opened counts as different.
bool same_contents(const fs::path& a, const fs::path& b) {
  std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
  if (!first || !second) return false;
  return std::equal(std::istreambuf_iterator<char>(first), {}, std::istreambuf_iterator<char>(second), {});
}

// The copy ends with this process, however it ends.
UniqueHandle job_ending_with_this_process() {
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
    job.reset();
  }
  return job;
}

}  // namespace

std::optional<int> run_as_image(const std::string& image_path) {
  const std::wstring target = platform::win32::to_utf16(image_path);
  const std::wstring self = own_path();
  if (same_path(self, target) || GetEnvironmentVariableW(kCopyMarker, nullptr, 0) > 0) return std::nullopt;

  // The error is not examined: a folder that could not be made shows up as a failing copy below.
  std::error_code error;
  fs::create_directories(fs::path(target).parent_path(), error);
  // A copy still running from an earlier run cannot be replaced; the same
  // program may be used as it is.
  if (!CopyFileW(self.c_str(), target.c_str(), FALSE) && !same_contents(self, target)) {
    throw std::runtime_error("cannot copy this program to " + image_path);
  }

  SetEnvironmentVariableW(kCopyMarker, L"1");
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  // The copy gets only handles marked inheritable, so each valid standard stream is marked before
  // CreateProcessW is called with inheritance on.
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE stream = GetStdHandle(which);
    if (stream && stream != INVALID_HANDLE_VALUE) SetHandleInformation(stream, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // CreateProcessW may write into the command line it is given, hence a buffer of our own.
  std::wstring command_line = GetCommandLineW();
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(target.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                      nullptr, &startup, &started)) {
    throw std::runtime_error("cannot start " + image_path);
  }
  UniqueHandle process(started.hProcess), thread(started.hThread);
  UniqueHandle job = job_ending_with_this_process();
  // The job handle has to stay open until the wait is over, since closing the last one kills the
  // copy. Without a job the copy still runs.
  if (job) AssignProcessToJobObject(job.get(), process.get());
  ResumeThread(thread.get());
  WaitForSingleObject(process.get(), INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.get(), &status);
  return static_cast<int>(status);
}

}  // namespace wechat_sim
