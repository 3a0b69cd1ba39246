#pragma once
// Running the cross-built Windows programs from a Linux test that itself
// runs inside scripts/with-wine (one prefix, one virtual display for the
// whole test program): `wine PROGRAM ...` as child processes, Linux paths as
// the Windows programs see them, and real-time polling for what they do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/processes.h"

namespace wine_test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A Linux path as the Windows program sees it (Wine maps / to Z:).
inline std::string windows_path(const fs::path& path) {
  std::string text = "Z:" + fs::absolute(path).string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// Polls (really) for what a Windows process does; Wine starts a program in
// about a second, so the limits are generous.
template <typename Done>
bool wait_until(Done done, double seconds = 60) {
  const double deadline = platform::clock().monotonic() + seconds;
  while (platform::clock().monotonic() < deadline) {
    if (done()) return true;
    platform::clock().sleep(0.1);
  }
  return done();
}

// `wine program args...` started in the background; its standard output
// and error go to `out`.
inline platform::ProcessId start_wine(const std::string& program, const std::vector<std::string>& args,
                                      const fs::path& out) {
  std::vector<std::string> command{"wine", program};
  command.insert(command.end(), args.begin(), args.end());
  return platform::processes().spawn(platform::SpawnOptions{command, out.string(), false});
}

// Runs `wine program args...` to its end: its exit status, absent when it
// did not end within `seconds` (it is killed then).
inline std::optional<int> run_wine(const std::string& program, const std::vector<std::string>& args,
                                   const fs::path& out, double seconds = 120) {
  const auto pid = start_wine(program, args, out);
  auto status = platform::processes().wait(pid, seconds);
  if (!status) {
    platform::processes().kill(pid);
    platform::processes().wait(pid, 20);
  }
  return status;
}

// A folder of the test's own under the temporary folder, which Wine sees too.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name) {
    static int counter = 0;
    path_ = fs::temp_directory_path() / (name + "-" + std::to_string(platform::processes().own_pid()) + "-" +
                                         std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace wine_test
