#pragma once
// Where the worker keeps agent.db and its activity file: $KESU_STATE_DIR
// made absolute, else "data" beside the program's executable.
#include <filesystem>

namespace agent {

std::filesystem::path resolve_state_dir();

}  // namespace agent
