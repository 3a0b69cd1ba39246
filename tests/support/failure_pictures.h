#pragma once
// Pictures of the simulated desktops a test drives, left behind when the
// test fails: the desktop at the moment of the first failure and after each
// of the last few steps before it, as SVG with a PNG beside each, in
// ARTIFACTS/scene-pictures/<Suite.Test>/ (ARTIFACTS: $KESU_ARTIFACT_DIR, or
// the build's artifacts folder). steps.txt there lists them with their
// captions. A test that passes leaves nothing (and clears what an earlier
// failing run of it left).
//
// Every TestScene records its desktop this way while a gtest program runs;
// other programs that build scenes (benchmarks) record nothing.
#include <cstddef>
#include <deque>
#include <filesystem>
#include <string>

#include "platform/sim/sim_desktop.h"

namespace testsupport {

class ScenePictures {
 public:
  // Pictures of the steps kept before a failure.
  static constexpr std::size_t kStepsKept = 5;

  explicit ScenePictures(sim::Desktop& desktop);
  ~ScenePictures();
  ScenePictures(const ScenePictures&) = delete;
  ScenePictures& operator=(const ScenePictures&) = delete;

  // Writes the pictures of the kept steps and of the desktop now, captioned
  // with `failure`, into `folder`, their names starting with `prefix`.
  void leave(const std::filesystem::path& folder, const std::string& prefix, const std::string& failure);

 private:
  struct Step {
    std::string caption;
    std::string svg;
  };
  void record(const std::string& step);

  sim::Desktop& desktop_;
  int observer_ = 0;
  std::deque<Step> steps_;
};

// Whether scenes record their steps now: once a gtest program has started
// its tests.
bool recording_scene_pictures();

// The folder a failing test's pictures go to.
std::filesystem::path scene_pictures_folder(const std::string& suite, const std::string& test);

}  // namespace testsupport
