#include "agent/state_dir.h"

#include <cstdlib>

#include "common/path_text.h"
#include "platform/platform.h"
#include "platform/processes.h"

namespace agent {

std::filesystem::path resolve_state_dir() {
  const char* configured = std::getenv("KESU_STATE_DIR");
  if (configured && *configured) {
    return std::filesystem::absolute(fileio::path_from_utf8(configured));
  }
  const std::string executable = platform::processes().own_executable();
  const auto program_dir = executable.empty() ? std::filesystem::current_path()
                                              : fileio::path_from_utf8(executable).parent_path();
  return program_dir / "data";
}

}  // namespace agent
