#pragma once
// What a process gets from whoever started it: its arguments and its
// environment variables, as UTF-8 text (Windows hands both over in UTF-16).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The arguments after the program name.
std::vector<std::string> program_arguments(int argc, char** argv);

// Absent when the variable is not set.
std::optional<std::string> environment_variable(const std::string& name);
// Sets the variable for this process and the processes it starts later.
void set_environment_variable(const std::string& name, const std::string& value);

// On Windows the program is built for the window subsystem (no console
// window opens beside the controller), so it has no console of its own:
// when it was started from a console without its standard output and error
// redirected, they go to that console from now on. Elsewhere nothing.
void attach_parent_console();

// The user's home folder (HOME; USERPROFILE on Windows).
std::filesystem::path home_folder();

}  // namespace platform
