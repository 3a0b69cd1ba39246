#pragma once
// Fixed values of the controller.
#include "agent/version.h"

// The control plane the window uses when controller.json names none; a
// build may set its own.
#ifndef KESU_DEFAULT_SERVER
#define KESU_DEFAULT_SERVER "http://127.0.0.1:8000"
#endif

namespace agent_control {

inline constexpr const char* AGENT_VERSION = KESU_AGENT_VERSION;
inline constexpr const char* DEFAULT_SERVER = KESU_DEFAULT_SERVER;
inline constexpr int DEFAULT_POLL_SECONDS = 10;
inline constexpr int DEFAULT_WATCHDOG_SECONDS = 180;
inline constexpr const char* DEFAULT_NAME = "windows-agent";

}  // namespace agent_control
