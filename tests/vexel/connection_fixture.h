#pragma once
// Shared by the window-connection tests: the library's log captured at
// DEBUG into a file of the test's own and read back as records, and small
// helpers over a simulated scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/sim_scene.h"
#include "temp_dir.h"
#include "vexel/settings.h"
#include "vexel/utils/logger.h"

namespace vexel_test {

struct LogRecord {
  std::string logger;
  std::string level;
  std::string message;
};

class LibraryLog {
 public:
  LibraryLog() {
    vexel::Settings s;
    s.LOG_LEVEL = "DEBUG";
    s.LOG_FILE = dir_.file("vexel.log");
    s.SEND_AUDIT_LOG_FILE = dir_.file("audit.jsonl");
    vexel::reload_settings(s);
    vexel::forget_loggers_for_testing();
    // The same lines go to standard output; keep the test output readable.
    testing::internal::CaptureStdout();
  }
  ~LibraryLog() {
    testing::internal::GetCapturedStdout();
    vexel::forget_loggers_for_testing();
    vexel::reload_settings();
  }
  LibraryLog(const LibraryLog&) = delete;
  LibraryLog& operator=(const LibraryLog&) = delete;

  // "time - logger - LEVEL - message" lines, split into their parts.
  std::vector<LogRecord> records() const {
    std::vector<LogRecord> out;
    const std::string all = read_bytes(dir_.path() / "vexel.log");
    std::size_t start = 0;
    while (start < all.size()) {
      std::size_t end = all.find("\r\n", start);
      if (end == std::string::npos) end = all.size();
      const std::string line = all.substr(start, end - start);
      start = end + 2;
      const std::size_t a = line.find(" - ");
      const std::size_t b = line.find(" - ", a + 3);
      const std::size_t c = line.find(" - ", b + 3);
      if (c == std::string::npos) continue;
      out.push_back({line.substr(a + 3, b - a - 3), line.substr(b + 3, c - b - 3), line.substr(c + 3)});
    }
    return out;
  }

  int count(const std::string& level, const std::string& message) const {
    auto all = records();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const LogRecord& r) {
      return r.level == level && r.message == message;
    }));
  }
  bool has(const std::string& level, const std::string& message) const { return count(level, message) > 0; }
  // Messages at `level` that begin with `prefix`.
  std::vector<std::string> starting_with(const std::string& level, const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& r : records()) {
      if (r.level == level && r.message.rfind(prefix, 0) == 0) out.push_back(r.message);
    }
    return out;
  }

 private:
  TempDir dir_;
};

// A top-level window of a program started for it; `tag` goes into the
// window's left edge so a test can tell windows apart.
inline sim::Window& add_program_window(sim::Desktop& desktop, const std::string& exe_path,
                                       const std::string& class_name, const std::string& title,
                                       bool visible = true, int tag = 0) {
  auto guard = desktop.lock();
  sim::WindowSpec spec;
  spec.pid = desktop.process_table().start(exe_path);
  spec.class_name = class_name;
  spec.title = title;
  spec.visible = visible;
  spec.rect = {1000 + tag, 100, 1400 + tag, 500};
  return desktop.create_window(spec);
}

inline constexpr const char* kWeChatExe = "C:\\Program Files\\Tencent\\Weixin\\Weixin.exe";
inline constexpr const char* kQtClass = "Qt51514QWindowIcon";

}  // namespace vexel_test
