#pragma once
// WeChat exposes its full UI Automation tree only when, at its start,
// Windows reports a running screen reader. These two settings make Windows
// report one: the system-wide screen-reader flag and Narrator's running
// state in the user's registry.

namespace vexel {

// Where Narrator keeps its running state under HKEY_CURRENT_USER.
inline constexpr const char* NARRATOR_KEY = "SOFTWARE\\Microsoft\\Narrator\\NoRoam";
inline constexpr const char* NARRATOR_RUNNING_STATE = "RunningState";

enum class RegistryCheckResult {
  unchanged,        // the value exists and is not 0
  fixed_zero,       // it was 0 and is now 1
  created_missing,  // it was missing and now exists as 1
};

// Switches the screen-reader flag on; true when it was off.
bool ensure_screen_reader_flag();

// Makes Narrator's RunningState 1. The key itself is never created.
// Throws RegistryError: "访问注册表时权限被拒绝: " or "访问注册表失败: "
// followed by the system's error text.
RegistryCheckResult check_and_fix_registry();

}  // namespace vexel
