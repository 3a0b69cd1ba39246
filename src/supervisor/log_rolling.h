#pragma once
// Rolling the agent log over by size. The supervisor does it between two
// workers, when neither it nor a worker has the file open.
#include <cstddef>
#include <filesystem>

namespace supervisor {

// Defaults of KESU_AGENT_LOG_MAX_BYTES and KESU_AGENT_LOG_BACKUP_COUNT.
inline constexpr std::size_t DEFAULT_AGENT_LOG_MAX_BYTES = 10 * 1024 * 1024;
inline constexpr std::size_t DEFAULT_AGENT_LOG_BACKUP_COUNT = 5;

struct LogRolling {
  std::size_t max_bytes = DEFAULT_AGENT_LOG_MAX_BYTES;
  std::size_t backup_count = DEFAULT_AGENT_LOG_BACKUP_COUNT;

  // The defaults, overridden by whole numbers in the two variables (a size
  // of 0, or anything that is not a whole number, keeps the default).
  static LogRolling from_environment();
};

// When `log` has reached the size limit: "agent.log" becomes "agent.1.log",
// an older "agent.1.log" "agent.2.log" and so on, and the oldest beyond the
// backup count is removed (with no backups the log is emptied). Failures
// are ignored: the log then grows on and the next start tries again.
void roll_log_if_full(const std::filesystem::path& log, const LogRolling& rolling);

// "agent.log", 2 -> "agent.2.log".
std::filesystem::path rolled_log_name(const std::filesystem::path& log, std::size_t index);

}  // namespace supervisor
