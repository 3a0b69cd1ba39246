#pragma once
// Where the program and its state live.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace agent_control {

// The packaged program (built with KESU_PACKAGED) keeps its state in
// "Kesu-Agent" under LOCALAPPDATA (under the home folder when that is
// unset); a development build keeps it in "data" beside the executable.
std::filesystem::path default_state_dir();
// The two rules default_state_dir chooses from.
std::filesystem::path packaged_state_dir();
std::filesystem::path development_state_dir();

// The state directory to use: `given` (relative to the current directory)
// or the default, made absolute and canonical.
std::filesystem::path resolve_state_dir(const std::optional<std::string>& given);

// The running executable's full path, as a one-element command; every copy
// of the program is started as this list followed by its arguments.
std::vector<std::string> self_command();

// The agent log: "logs/agent.log" beside a state directory named "data"
// (in any letter case), else inside the state directory.
std::filesystem::path agent_log_path(const std::filesystem::path& state_dir);

}  // namespace agent_control
