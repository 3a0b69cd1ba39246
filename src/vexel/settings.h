#pragma once
// The library's settings. The fixed tuning values are constants; the ones the
// environment can change are read once, at first use, into one table.
#include <filesystem>
#include <functional>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexel {

// Durations are seconds.
inline constexpr double SEARCH_TIMEOUT = 5;
inline constexpr double OPERATION_INTERVAL = 0.3;
inline constexpr int SEARCH_RETRY_COUNT = 3;
inline constexpr double SEARCH_RETRY_DELAY_MIN = 0.8;
inline constexpr double SEARCH_RETRY_DELAY_MAX = 1.5;
inline constexpr int SEND_RETRY_COUNT = 2;
inline constexpr int SEND_RECONNECT_RETRY_COUNT = 1;
inline constexpr double BATCH_SEND_INTERVAL_MIN = 2.0;
inline constexpr double BATCH_SEND_INTERVAL_MAX = 3.0;
inline constexpr double SEND_JITTER_MIN = 0.2;
inline constexpr double SEND_JITTER_MAX = 0.6;
inline constexpr double SEND_DEDUP_WINDOW_SECONDS = 60;

// Library log line layout: the placeholders are filled by the logger.
inline constexpr std::string_view LOG_FORMAT = "{time} - {name} - {level} - {message}";

inline constexpr std::string_view DEFAULT_LOG_FILE = "vexel.log";
inline constexpr std::string_view DEFAULT_SEND_AUDIT_LOG_FILE = "vexel_send_audit.jsonl";
// Each of the two files rolls over when a line would take it past this size:
// "vexel.log" becomes "vexel.1.log", an older "vexel.1.log" "vexel.2.log",
// and so on; the oldest beyond the backup count is removed.
inline constexpr std::size_t DEFAULT_LOG_MAX_BYTES = 10 * 1024 * 1024;
inline constexpr std::size_t DEFAULT_LOG_BACKUP_COUNT = 5;

struct Settings {
  // Groups that may be sent to; empty means no restriction.
  std::vector<std::string> ALLOWED_GROUPS;
  std::string LOG_LEVEL = "INFO";
  std::string LOG_FILE;
  std::string SEND_AUDIT_LOG_FILE;
  // From WECHAT_LOG_MAX_BYTES and WECHAT_LOG_BACKUP_COUNT (whole numbers; a
  // value that is not one, or a size of 0, keeps the default).
  std::size_t LOG_MAX_BYTES = DEFAULT_LOG_MAX_BYTES;
  std::size_t LOG_BACKUP_COUNT = DEFAULT_LOG_BACKUP_COUNT;
};

// Value of an environment variable, absent when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// Builds the table from `environment`; the default file names are fixed
// against `current_dir` here, not when the files are first written.
Settings read_settings(const EnvironmentLookup& environment,
                       const std::filesystem::path& current_dir);

// "a, b,,c," -> {"a", "b", "c"}: pieces trimmed, empty ones dropped.
std::vector<std::string> parse_allowed_groups(std::string_view value);

// The table of this process, read from the environment on first use.
const Settings& settings();
// Test hooks: read the environment again, or install a given table. Loggers
// already configured keep the destinations they were given.
void reload_settings();
void reload_settings(Settings replacement);

// File names are UTF-8 text; these convert without the system code page.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string utf8_from_path(const std::filesystem::path& path);

}  // namespace vexel
