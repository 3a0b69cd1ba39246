#pragma once
// The version the worker reports to the control plane.
#define KESU_AGENT_VERSION "0.4.30"

namespace agent {
inline constexpr const char* VERSION = KESU_AGENT_VERSION;
}
