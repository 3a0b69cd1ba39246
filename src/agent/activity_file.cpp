#include "agent/activity_file.h"

#include "agent/iso_time.h"
#include "common/atomic_file.h"
#include "common/json.h"
#include "common/private_files.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace agent {

void touch_watchdog(const std::filesystem::path& state_dir, std::string_view stage) {
  jsonx::ordered_json activity;
  activity["at"] = format_utc_iso8601(to_epoch_micros(platform::clock().wall()));
  activity["stage"] = std::string(stage);
  try {
    fileio::create_private_directory(state_dir);
    fileio::write_file_atomically(state_dir / ACTIVITY_FILE_NAME, jsonx::dump(activity));
  } catch (const std::exception&) {
  }
}

}  // namespace agent
