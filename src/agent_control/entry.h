#pragma once
// The executable's entry: parse the command line, settle the state
// directory, and hand over to one of the three roles.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace agent_control {

// Window mode: shows the controller window for the state directory (with
// the server given on the command line, if any, in place of the saved one);
// returns the exit status when the window closes.
using WindowMode =
    std::function<int(const std::filesystem::path& state_dir, const std::optional<std::string>& server)>;

// `args` exclude the program name. Returns the process exit status: 2 for a
// usage error, 1 for supervisor mode without a server, else the mode's own.
int main(const std::vector<std::string>& args, const WindowMode& run_gui);

}  // namespace agent_control
