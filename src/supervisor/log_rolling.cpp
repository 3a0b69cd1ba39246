#include "supervisor/log_rolling.h"

#include <string>

#include "common/text.h"
#include "platform/program_environment.h"

namespace supervisor {

namespace fs = std::filesystem;

LogRolling LogRolling::from_environment() {
  LogRolling rolling;
  const auto count = [](const char* name) {
    const auto value = platform::environment_variable(name);
    return value ? text::parse_count(*value) : std::nullopt;
  };
  if (const auto bytes = count("KESU_AGENT_LOG_MAX_BYTES"); bytes && *bytes > 0) rolling.max_bytes = *bytes;
  if (const auto backups = count("KESU_AGENT_LOG_BACKUP_COUNT")) rolling.backup_count = *backups;
  return rolling;
}

fs::path rolled_log_name(const fs::path& log, std::size_t index) {
  fs::path name = log;
  name.replace_filename(log.stem().string() + "." + std::to_string(index) + log.extension().string());
  return name;
}

void roll_log_if_full(const fs::path& log, const LogRolling& rolling) {
  std::error_code error;
  const auto size = fs::file_size(log, error);
  if (error || size < rolling.max_bytes) return;
  if (rolling.backup_count == 0) {
    fs::resize_file(log, 0, error);
    return;
  }
  fs::remove(rolled_log_name(log, rolling.backup_count), error);
  for (std::size_t i = rolling.backup_count; i > 1; --i) {
    const fs::path older = rolled_log_name(log, i - 1);
    if (fs::exists(older, error)) fs::rename(older, rolled_log_name(log, i), error);
  }
  fs::rename(log, rolled_log_name(log, 1), error);
}

}  // namespace supervisor
