#pragma once
// Keeps a picture of the simulated desktop (desktop_picture.h) in a file
// for people to watch: written when attached and rewritten after every
// step (each input given, each scheduled scene change), each time to a
// ".tmp" sibling renamed over the file, so a reader never sees half a
// picture. The caption tells the time and the step.
#include <string>

#include "platform/sim/sim_desktop.h"

namespace sim {

class PictureFile {
 public:
  PictureFile(Desktop& desktop, std::string path);
  ~PictureFile();
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  const std::string& path() const { return path_; }
  // Pictures written so far, for tests.
  int writes() const { return writes_; }

 private:
  void write(const std::string& step);

  Desktop& desktop_;
  std::string path_;
  int observer_ = 0;
  int writes_ = 0;
  bool failure_told_ = false;
};

}  // namespace sim
