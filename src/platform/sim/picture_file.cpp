#include "platform/sim/picture_file.h"

#include <cstdio>
#include <exception>

#include "common/atomic_file.h"
#include "platform/sim/desktop_picture.h"

namespace sim {

PictureFile::PictureFile(Desktop& desktop, std::string path) : desktop_(desktop), path_(std::move(path)) {
  auto guard = desktop_.lock();
  write("start");
  observer_ = desktop_.add_step_observer([this](const std::string& step) { write(step); });
}

PictureFile::~PictureFile() { desktop_.remove_step_observer(observer_); }

void PictureFile::write(const std::string& step) {
  try {
    fileio::write_file_atomically(path_, desktop_svg(desktop_, step_caption(desktop_.now(), step)));
    ++writes_;
    failure_told_ = false;
  } catch (const std::exception& error) {
    // The desktop goes on without its picture; say so once per run of
    // failures rather than once per input.
    if (!failure_told_) std::fprintf(stderr, "simulated desktop: picture not written: %s\n", error.what());
    failure_told_ = true;
  }
}

}  // namespace sim
