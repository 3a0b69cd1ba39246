#pragma once
// A worker's surroundings for the WeChat commands and scans: the simulated
// WeChat on virtual time, the test control plane on loopback, a fresh
// agent.db and the worker's HTTP client. Tests assert on what WeChat shows
// and received, what the control plane received and what agent.db holds.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "agent/control_plane.h"
#include "agent/http_client.h"
#include "agent/state_store.h"
#include "agent_fixture.h"
#include "common/json.h"
#include "common/text.h"
#include "support/control_plane.h"
#include "support/library_log_files.h"
#include "support/sim_scene.h"
#include "vexel/settings.h"
#include "vexel/utils/logger.h"

namespace agent_test {

// Standard output of a stretch of the test, as lines (the worker's own
// lines and the library's log lines share it).
class PrintedLines {
 public:
  PrintedLines() { ::testing::internal::CaptureStdout(); }
  ~PrintedLines() {
    if (!taken_) ::testing::internal::GetCapturedStdout();
  }
  PrintedLines(const PrintedLines&) = delete;
  PrintedLines& operator=(const PrintedLines&) = delete;

  // Ends the capture; the lines printed since it began.
  const std::vector<std::string>& lines() {
    if (!taken_) {
      taken_ = true;
      const std::string all = ::testing::internal::GetCapturedStdout();
      std::size_t start = 0;
      while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
        start = end + 1;
      }
    }
    return lines_;
  }
  // The lines that begin with `prefix`, in order.
  std::vector<std::string> starting_with(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& line : lines()) {
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
  }

 private:
  bool taken_ = false;
  std::vector<std::string> lines_;
};

// The library's log goes to a file of the test's own.
class QuietLibraryLog : public testsupport::LibraryLogFiles {
 public:
  explicit QuietLibraryLog(const TempDir& dir) : LibraryLogFiles(dir.path()) {}
};

class WorkerWeChat {
 public:
  explicit WorkerWeChat(const sim::WeChatScenario& wechat) : scene(wechat) {}
  explicit WorkerWeChat(const sim::DesktopScenario& desktop) : scene(desktop) {}

  TempDir dir;
  QuietLibraryLog library_log{dir};
  sim::TestScene scene;
  testsupport::TestControlPlane cp;
  agent::Database db = agent::open_db(dir.path());
  agent::HttpClient http;
  const std::string base = cp.base_url();
  const std::string token = cp.access_token();

  sim::WeChat& wechat() { return scene.wechat(); }

  // JSON bodies posted to `path`, in order.
  std::vector<jsonx::json> posted(const std::string& path) const {
    std::vector<jsonx::json> out;
    for (const auto& request : cp.requests_to(path)) out.push_back(request.json.value_or(jsonx::json()));
    return out;
  }
  std::vector<std::string> event_keys(const std::string& path) const {
    std::vector<std::string> out;
    for (const auto& body : posted(path)) out.push_back(body.value("event_key", ""));
    return out;
  }

  // A stored tracking map, parsed; null when absent.
  jsonx::json stored(const char* key) {
    auto value = agent::get_state(db, key);
    if (!value) return nullptr;
    return jsonx::parse(*value).value_or(jsonx::json("not json"));
  }
};

}  // namespace agent_test
