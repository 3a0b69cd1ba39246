#pragma once
// The worker's liveness file, worker-activity.json in the state directory.
// The supervisor restarts a worker whose file stops being rewritten, so it
// is written at the start of every pass and at no other time.
#include <filesystem>
#include <string_view>

namespace agent {

inline constexpr const char* ACTIVITY_FILE_NAME = "worker-activity.json";

// Writes {"at": <UTC now, microseconds, +00:00>, "stage": stage}
// atomically, creating the directory first. Failures are ignored: the
// supervisor then sees an aging file, which is the right signal.
void touch_watchdog(const std::filesystem::path& state_dir, std::string_view stage);

}  // namespace agent
