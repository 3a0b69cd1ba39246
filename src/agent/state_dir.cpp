#include "agent/state_dir.h"

#include "common/path_text.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/program_environment.h"

namespace agent {

std::filesystem::path resolve_state_dir() {
  const auto configured = platform::environment_variable("KESU_STATE_DIR");
  if (configured && !configured->empty()) {
    return std::filesystem::absolute(fileio::path_from_utf8(*configured));
  }
  const std::string executable = platform::processes().own_executable();
  const auto program_dir = executable.empty() ? std::filesystem::current_path()
                                              : fileio::path_from_utf8(executable).parent_path();
  return program_dir / "data";
}

}  // namespace agent
