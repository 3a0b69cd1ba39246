#pragma once
// Window mode of kesu-agent: the controller window.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace agent_control {

// Shows the controller window for the state directory and returns when it
// closes: 0, or 1 when no window can be shown (no display). While it is
// open, `raise_requested` is asked a few times a second whether a later
// start wants the window in front. A `server` given takes the place of the
// saved one.
int run_gui(const std::filesystem::path& state_dir, std::function<bool()> raise_requested = {},
            std::optional<std::string> server = {});

}  // namespace agent_control
