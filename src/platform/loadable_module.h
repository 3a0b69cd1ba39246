#pragma once
// Shared modules loaded at run time, so that a library only one role needs
// (the window toolkit) is mapped only by the process that plays that role.
#include <filesystem>
#include <string>

namespace platform {

// File name ending of such modules here: ".so", ".dll" on Windows.
std::string module_file_extension();

// Loads the module at `path` for the rest of the process's life (toolkits
// register exit handlers, so a module is never unloaded) and returns the
// address of its exported function `name`. Throws std::runtime_error with
// the loader's reason when either cannot be found.
void* load_module_function(const std::filesystem::path& path, const std::string& name);

}  // namespace platform
