#include "agent/state_dir.h"

#include <cstdlib>

#include "common/path_text.h"
#include "platform/self_path.h"

namespace agent {

std::filesystem::path resolve_state_dir() {
  const char* configured = std::getenv("KESU_STATE_DIR");
  if (configured && *configured) {
    return std::filesystem::absolute(fileio::path_from_utf8(configured));
  }
  auto executable = platform::self_executable_path();
  auto program_dir =
      executable.empty() ? std::filesystem::current_path() : executable.parent_path();
  return program_dir / "data";
}

}  // namespace agent
