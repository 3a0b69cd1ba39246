#pragma once
// Window mode of kesu-agent: the controller window.
#include <filesystem>
#include <functional>

namespace agent_control {

// Shows the controller window for the state directory and returns when it
// closes: 0, or 1 when no window can be shown (no display). While it is
// open, `raise_requested` is asked a few times a second whether a later
// start wants the window in front.
int run_gui(const std::filesystem::path& state_dir, std::function<bool()> raise_requested = {});

}  // namespace agent_control
