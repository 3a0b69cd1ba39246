#pragma once
// The other programs of the desktop for the Windows tests: copies of
// win32_test_helper.exe started through the product's own process backend,
// each printing what the test needs on its standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/processes.h"

namespace win32_test {

namespace fs = std::filesystem;

inline fs::path helper_exe() {
  return fs::path(platform::processes().own_executable()).parent_path() / "win32_test_helper.exe";
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder of its own per test, removed with the fixture.
class TempFolder {
 public:
  TempFolder() {
    static int counter = 0;
    path_ = fs::temp_directory_path() /
            ("kesu-win32-" + std::to_string(platform::processes().own_pid()) + "-" + std::to_string(counter++));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// One running helper; ended with the object.
class Program {
 public:
  Program(const fs::path& exe, std::vector<std::string> args, const fs::path& output)
      : output_(output) {
    std::vector<std::string> command{exe.string()};
    command.insert(command.end(), args.begin(), args.end());
    pid_ = platform::processes().spawn(platform::SpawnOptions{command, output.string(), false});
  }
  ~Program() {
    platform::processes().kill(pid_);
    platform::processes().wait(pid_, 10);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  platform::ProcessId pid() const { return pid_; }
  // The numbers of the program's first output line, once it has printed one.
  std::vector<unsigned long long> first_line(double seconds = 20) {
    const double deadline = platform::clock().monotonic() + seconds;
    while (platform::clock().monotonic() < deadline) {
      const std::string text = read_file(output_);
      if (const auto end = text.find('\n'); end != std::string::npos) {
        std::istringstream line(text.substr(0, end));
        std::vector<unsigned long long> numbers;
        for (unsigned long long n; line >> n;) numbers.push_back(n);
        return numbers;
      }
      platform::clock().sleep(0.05);
    }
    ADD_FAILURE() << "the helper printed nothing";
    return {};
  }

 private:
  fs::path output_;
  platform::ProcessId pid_ = 0;
};

// Runs a helper to its end; its exit status.
inline int run_helper(std::vector<std::string> args, const fs::path& output) {
  std::vector<std::string> command{helper_exe().string()};
  command.insert(command.end(), args.begin(), args.end());
  const auto pid = platform::processes().spawn(platform::SpawnOptions{command, output.string(), false});
  return platform::processes().wait(pid, 60).value_or(-1);
}

}  // namespace win32_test
