#pragma once
// The full path of the running program's own executable file.
#include <filesystem>

namespace platform {

// Empty when the system cannot tell.
std::filesystem::path self_executable_path();

}  // namespace platform
