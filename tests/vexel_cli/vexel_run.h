#pragma once
// Runs the real `vexel` program against a scenario file of the simulated
// WeChat (on virtual time, so its UI pauses cost nothing) in a folder of
// its own, and reads back what it printed, its exit status and the
// transcript of what WeChat received.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/json.h"
#include "platform/platform.h"
#include "platform/processes.h"

namespace vexel_cli_test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct VexelRun {
  int status = -1;
  std::string out;
  std::string err;
  // Transcript lines; empty when WeChat was never looked at.
  std::vector<jsonx::json> transcript;
  bool transcript_written = false;
  // False when it had to be killed.
  bool ended = true;

  std::vector<jsonx::json> events(const std::string& kind) const {
    std::vector<jsonx::json> out_lines;
    for (const auto& line : transcript) {
      if (line["event"] == kind) out_lines.push_back(line);
    }
    return out_lines;
  }
  // The one JSON object of --json (a null value when there is none).
  jsonx::json json() const { return jsonx::parse(out).value_or(jsonx::json()); }
};

class VexelFolder {
 public:
  VexelFolder() {
    std::random_device seed;
    dir_ = fs::temp_directory_path() / ("vexel-cli-" + std::to_string(seed()) + std::to_string(seed()));
    fs::create_directories(dir_);
  }
  ~VexelFolder() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const fs::path& path() const { return dir_; }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  // A `vexel` process started and not yet collected.
  struct Started {
    platform::ProcessId pid = 0;
    fs::path out, err, transcript;
  };

  // `vexel <args>` with the scenario (none: no scenario file at all).
  VexelRun run(const std::vector<std::string>& args, const std::optional<jsonx::json>& scenario) {
    return finish(start(args, scenario));
  }

  // Where the next start sends standard error (a test may put a pipe of
  // its own there first).
  fs::path next_err() const { return dir_ / ("err" + std::to_string(runs_)); }

  // Starts `vexel <args>` and leaves it running (for listen), with extra
  // environment variables ("NAME=value").
  Started start(const std::vector<std::string>& args, const std::optional<jsonx::json>& scenario,
                const std::vector<std::string>& environment = {}) {
    const fs::path err = next_err();
    const std::string n = std::to_string(runs_++);
    Started started{0, dir_ / ("out" + n), err, dir_ / ("transcript" + n)};
    std::vector<std::string> command{"sh", "-c", "cd \"$1\" && err=$2 && shift 2 && exec \"$@\" 2>\"$err\"", "sh",
                                     dir_.string(), started.err.string(), "env", "-i", "PATH=/usr/bin:/bin",
                                     "KESU_SIM_TRANSCRIPT=" + started.transcript.string()};
    command.insert(command.end(), environment.begin(), environment.end());
    if (scenario) {
      write("scenario" + n + ".json", jsonx::dump(*scenario));
      command.push_back("KESU_SIM_SCENARIO=" + (dir_ / ("scenario" + n + ".json")).string());
    }
    command.push_back(KESU_VEXEL_EXE);
    command.insert(command.end(), args.begin(), args.end());
    started.pid = platform::processes().spawn(platform::SpawnOptions{command, started.out.string(), false});
    return started;
  }

  // The transcript lines written so far.
  static std::vector<jsonx::json> transcript_of(const Started& started) {
    std::vector<jsonx::json> out;
    std::ifstream lines(started.transcript);
    for (std::string line; std::getline(lines, line);) {
      if (auto parsed = jsonx::parse(line)) out.push_back(*parsed);
    }
    return out;
  }

  // Waits for the process to end and reads what it left.
  VexelRun finish(const Started& started) {
    VexelRun result = finish_within(started, 60);
    if (!result.ended) ADD_FAILURE() << "vexel did not end";
    return result;
  }

  // Waits up to `seconds` (killing it after that) and reads what it left.
  VexelRun finish_within(const Started& started, double seconds) {
    auto& processes = platform::processes();
    VexelRun result;
    const auto status = processes.wait(started.pid, seconds);
    if (!status) {
      processes.kill(started.pid);
      processes.wait(started.pid, 10);
      result.ended = false;
    }
    result.status = status.value_or(-1);
    result.out = read_file(started.out);
    result.err = read_file(started.err);
    result.transcript_written = fs::exists(started.transcript);
    result.transcript = transcript_of(started);
    return result;
  }

 private:
  fs::path dir_;
  int runs_ = 0;
};

}  // namespace vexel_cli_test
