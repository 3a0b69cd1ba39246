// Programs on the simulated desktop: their files, ending a process tree and
// starting a program again (what a client restart goes through).
#include "common/text.h"
#include "platform/sim/sim_desktop.h"

namespace sim {

bool Desktop::file_exists(const std::string& path) {
  auto guard = enter();
  const std::string key = text::to_lower_ascii(path);
  return launchers_.count(key) != 0 && removed_files_.count(key) == 0;
}

bool Desktop::kill_process_tree(ProcessId pid, double) {
  auto guard = enter();
  // taskkill runs and ends whatever is there; its exit code says nothing
  // the caller uses, so a process that had already gone is no failure.
  end_process(pid);
  return true;
}

bool Desktop::start_program(const std::string& image_path) {
  auto guard = enter();
  if (!file_exists(image_path)) return false;
  return launch(image_path);
}

void Desktop::remove_program_file(const std::string& image_path) {
  auto guard = lock();
  removed_files_.insert(text::to_lower_ascii(image_path));
}

}  // namespace sim
