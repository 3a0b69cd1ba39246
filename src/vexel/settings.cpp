#include "vexel/settings.h"

#include <mutex>

#include "common/text.h"
#include "platform/program_environment.h"

namespace vexel {

namespace {

// Through the platform's reader: on Windows std::getenv answers in the ANSI
// code page, which loses Chinese group names and non-ASCII log paths.
std::optional<std::string> process_environment(const char* name) { return platform::environment_variable(name); }

std::string file_setting(const EnvironmentLookup& environment, const char* name,
                         std::string_view default_name,
                         const std::filesystem::path& current_dir) {
  if (auto value = environment(name)) return *value;
  return utf8_from_path(current_dir / path_from_utf8(default_name));
}

// A whole number from the environment; absent when unset or not one.
std::optional<std::size_t> count_setting(const EnvironmentLookup& environment, const char* name) {
  const auto value = environment(name);
  return value ? text::parse_count(*value) : std::nullopt;
}

std::mutex settings_mutex;
std::optional<Settings> current_settings;

}  // namespace

std::vector<std::string> parse_allowed_groups(std::string_view value) {
  std::vector<std::string> groups;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) comma = value.size();
    std::string piece = text::trim(value.substr(start, comma - start));
    if (!piece.empty()) groups.push_back(std::move(piece));
    start = comma + 1;
  }
  return groups;
}

Settings read_settings(const EnvironmentLookup& environment,
                       const std::filesystem::path& current_dir) {
  Settings s;
  if (auto groups = environment("WECHAT_ALLOWED_GROUPS")) {
    s.ALLOWED_GROUPS = parse_allowed_groups(*groups);
  }
  if (auto level = environment("WECHAT_LOG_LEVEL")) s.LOG_LEVEL = *level;
  s.LOG_FILE = file_setting(environment, "WECHAT_LOG_FILE", DEFAULT_LOG_FILE, current_dir);
  s.SEND_AUDIT_LOG_FILE = file_setting(environment, "WECHAT_SEND_AUDIT_LOG_FILE",
                                       DEFAULT_SEND_AUDIT_LOG_FILE, current_dir);
  if (const auto bytes = count_setting(environment, "WECHAT_LOG_MAX_BYTES"); bytes && *bytes > 0) {
    s.LOG_MAX_BYTES = *bytes;
  }
  if (const auto backups = count_setting(environment, "WECHAT_LOG_BACKUP_COUNT")) s.LOG_BACKUP_COUNT = *backups;
  return s;
}

const Settings& settings() {
  std::lock_guard lock(settings_mutex);
  if (!current_settings) {
    current_settings = read_settings(process_environment, std::filesystem::current_path());
  }
  return *current_settings;
}

void reload_settings() {
  reload_settings(read_settings(process_environment, std::filesystem::current_path()));
}

void reload_settings(Settings replacement) {
  std::lock_guard lock(settings_mutex);
  current_settings = std::move(replacement);
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_from_path(const std::filesystem::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace vexel
