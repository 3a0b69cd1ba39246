#pragma once
// wechat-sim.exe started by a Linux test under scripts/with-wine: the
// simulated WeChat of a scenario as a Windows program, and what it received
// (its transcript).
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/json.h"
#include "platform/processes.h"
#include "wine_programs.h"

namespace wine_test {

inline std::vector<jsonx::json> json_lines(const std::string& text) {
  std::vector<jsonx::json> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (auto value = jsonx::parse(line); value && value->is_object()) out.push_back(*value);
  }
  return out;
}

class WeChatSimProcess {
 public:
  // Starts `exe` on `scenario`, with its scenario, transcript and output in
  // `dir`. The variables go to the Windows program alone: the test's own
  // simulated platform reads the same ones.
  WeChatSimProcess(const fs::path& exe, const fs::path& dir, const jsonx::json& scenario) : dir_(dir) {
    std::ofstream(dir / "scenario.json") << jsonx::dump(scenario);
    pid_ = platform::processes().spawn({{"env", "KESU_SIM_SCENARIO=" + windows_path(dir / "scenario.json"),
                                         "KESU_SIM_TRANSCRIPT=" + windows_path(dir / "transcript.jsonl"), "wine",
                                         exe.string()},
                                        output().string(), false});
  }
  ~WeChatSimProcess() {
    if (pid_) {
      platform::processes().kill(pid_);
      platform::processes().wait(pid_, 20);
    }
  }
  WeChatSimProcess(const WeChatSimProcess&) = delete;
  WeChatSimProcess& operator=(const WeChatSimProcess&) = delete;

  // The transcript's lines of one kind, in order.
  std::vector<jsonx::json> transcript(const std::string& event) const {
    std::vector<jsonx::json> out;
    for (const auto& line : json_lines(read_file(dir_ / "transcript.jsonl"))) {
      if (line.value("event", "") == event) out.push_back(line);
    }
    return out;
  }
  fs::path output() const { return dir_ / "sim.out"; }
  // Whether its main window shows within `seconds`, as `client` (the
  // wechat_sim_client program) finds it by class and title.
  bool ready(const fs::path& client, double seconds = 30) {
    std::ofstream(dir_ / "ready.json") << "[{\"do\": \"find_main\", \"seconds\": " << seconds << "}]";
    const fs::path out = dir_ / "ready.out";
    if (run_wine(client.string(), {windows_path(dir_ / "ready.json")}, out, seconds + 30) != 0) return false;
    const auto steps = json_lines(read_file(out));
    return !steps.empty() && steps[0].value("found", false);
  }
  // Its exit status once the scene's WeChat has quit.
  std::optional<int> ended(double seconds = 30) {
    auto status = platform::processes().wait(pid_, seconds);
    if (status) pid_ = 0;
    return status;
  }

 private:
  fs::path dir_;
  platform::ProcessId pid_ = 0;
};

}  // namespace wine_test
