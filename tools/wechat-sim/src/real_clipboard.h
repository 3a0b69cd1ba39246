#pragma once
// The real Windows clipboard as the scene's paste sees it: just before a
// Ctrl+V reaches the scene, its clipboard is given what the real one holds
// in the formats the client pastes (Unicode text, a file list and the
// registered "HTML Format", its id mapped by name), so the scene's own
// paste reaction runs unchanged.
#include <windows.h>

#include "platform/clock.h"
#include "platform/sim/sim_desktop.h"

namespace wechat_sim {

// Replaces the scene's clipboard with those formats of the real one. When
// the real clipboard stays held by another program the scene's is emptied,
// so nothing stale is pasted.
void copy_real_clipboard_into(sim::Desktop& desktop, HWND owner, platform::Clock& clock);

}  // namespace wechat_sim
