#include "support/failure_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "common/atomic_file.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/sim/desktop_picture.h"
#include "support/sim_scene.h"

#ifndef KESU_TEST_ARTIFACT_DIR
#define KESU_TEST_ARTIFACT_DIR "artifacts"
#endif

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// Set once a gtest program starts its tests: only then do scenes record.
std::atomic<bool> recording{false};

std::mutex live_mutex;
std::vector<ScenePictures*> live;

fs::path artifact_dir() {
  const char* given = std::getenv("KESU_ARTIFACT_DIR");
  return given && *given ? fs::path(given) : fs::path(KESU_TEST_ARTIFACT_DIR);
}

// Test names carry '/' (parameterised tests) and other characters a
// folder name should not have.
std::string folder_name(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-' || c == '.';
    if (!plain) c = '_';
  }
  return out;
}

// The failure as a one-line caption: where it was and the first line of
// what it said.
std::string failure_caption(const testing::TestPartResult& result) {
  std::string message = result.message() ? result.message() : "";
  message = message.substr(0, message.find('\n'));
  std::string where = result.file_name() ? fs::path(result.file_name()).filename().string() : "";
  if (!where.empty() && result.line_number() >= 0) where += ":" + std::to_string(result.line_number());
  return "FAILED" + (where.empty() ? "" : " at " + where) + ": " + message;
}

// PNG beside each SVG of the folder, by rsvg-convert (librsvg: Pango with
// fontconfig, so Chinese is drawn with the installed CJK font). Run once the
// test's scene is gone, so the wait runs on the real clock.
void convert_to_png(const fs::path& folder) {
  if (&platform::clock() != &platform::native_clock()) {
    std::fprintf(stderr, "scene pictures: no PNG (the test's virtual clock is still installed)\n");
    return;
  }
  std::error_code error;
  std::vector<fs::path> pictures;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".svg") pictures.push_back(entry.path());
  }
  std::sort(pictures.begin(), pictures.end());
  for (const auto& svg : pictures) {
    fs::path png = svg;
    png.replace_extension(".png");
    try {
      auto& processes = platform::processes();
      const auto child = processes.spawn({{"rsvg-convert", "-o", png.string(), svg.string()}});
      const auto status = processes.wait(child, 30);
      if (!status) {
        processes.kill(child);
        processes.wait(child, 5);
      }
      if (status != 0) std::fprintf(stderr, "scene pictures: rsvg-convert failed on %s\n", svg.c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "scene pictures: no PNG (rsvg-convert from librsvg2-bin, see scripts/setup): %s\n",
                   e.what());
      return;
    }
  }
}

class FailurePictures : public testing::EmptyTestEventListener {
 public:
  void OnTestProgramStart(const testing::UnitTest&) override { recording = true; }

  // The test is noted here: gtest tells of a failure under its own lock,
  // so asking it for the current test from there would never return.
  void OnTestStart(const testing::TestInfo& test) override {
    left_ = false;
    folder_ = scene_pictures_folder(test.test_suite_name(), test.name());
  }

  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (!result.failed() || left_ || folder_.empty()) return;
    std::lock_guard guard(live_mutex);
    if (live.empty()) return;
    const fs::path& folder = folder_;
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder, error);
    try {
      for (std::size_t i = 0; i < live.size(); ++i) {
        const std::string prefix = live.size() == 1 ? "" : "scene-" + std::to_string(i + 1) + "-";
        live[i]->leave(folder, prefix, failure_caption(result));
      }
      left_ = true;
      std::fprintf(stderr, "scene pictures: %s\n", folder.c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "scene pictures: not left in %s: %s\n", folder.c_str(), e.what());
    }
  }

  void OnTestEnd(const testing::TestInfo&) override {
    const fs::path folder = std::exchange(folder_, {});
    if (left_) {
      convert_to_png(folder);
    } else {
      // Pictures of an earlier failing run would tell of a fault no longer there.
      std::error_code error;
      fs::remove_all(folder, error);
    }
  }

 private:
  bool left_ = false;
  fs::path folder_;
};

const bool installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new FailurePictures);
  return true;
}();

}  // namespace

std::filesystem::path scene_pictures_folder(const std::string& suite, const std::string& test) {
  return artifact_dir() / "scene-pictures" / folder_name(suite + "." + test);
}

ScenePictures::ScenePictures(sim::Desktop& desktop) : desktop_(desktop) {
  observer_ = desktop_.add_step_observer([this](const std::string& step) { record(step); });
  std::lock_guard guard(live_mutex);
  live.push_back(this);
}

ScenePictures::~ScenePictures() {
  desktop_.remove_step_observer(observer_);
  std::lock_guard guard(live_mutex);
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void ScenePictures::record(const std::string& step) {
  // Runs under the desktop's lock, after the step's reactions.
  std::string caption = sim::step_caption(desktop_.now(), step);
  std::string svg = sim::desktop_svg(desktop_, caption);
  steps_.push_back({std::move(caption), std::move(svg)});
  if (steps_.size() > kStepsKept) steps_.pop_front();
}

void ScenePictures::leave(const fs::path& folder, const std::string& prefix, const std::string& failure) {
  auto guard = desktop_.lock();
  std::string index;
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    const std::string name = prefix + "step-" + std::to_string(i + 1) + ".svg";
    fileio::write_file_atomically(folder / name, steps_[i].svg);
    index += name + "  " + steps_[i].caption + "\n";
  }
  const std::string caption = sim::step_caption(desktop_.now(), failure);
  fileio::write_file_atomically(folder / (prefix + "failure.svg"), sim::desktop_svg(desktop_, caption));
  index += prefix + "failure.svg  " + caption + "\n";
  std::ofstream(folder / (prefix + "steps.txt"), std::ios::binary) << index;
}

bool recording_scene_pictures() { return recording; }

}  // namespace testsupport
