#include "vexel/utils/logger.h"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/base_sink.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <system_error>

#include "common/local_time.h"
#include "common/log_text.h"
#include "common/private_files.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/notices.h"
#include "platform/platform.h"
#include "vexel/settings.h"

namespace vexel {

// One place lines go: a spdlog sink, which takes its own lock for each
// line. The line reaches it fully formatted; the sink adds only the line
// end.
class LogDestination {
 public:
  explicit LogDestination(spdlog::sink_ptr sink) : sink_(std::move(sink)) {}
  const spdlog::sink_ptr& sink() const { return sink_; }

 private:
  spdlog::sink_ptr sink_;
};

namespace {

std::atomic<ConsoleLog> g_console_log{ConsoleLog::standard_output};

// Standard output, standard error or nowhere, as set_console_log says at
// the time of each line.
class ConsoleSink : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::FILE* out = stream();
    if (!out) return;
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    std::fwrite(formatted.data(), 1, formatted.size(), out);
    std::fflush(out);
  }
  void flush_() override {
    if (std::FILE* out = stream()) std::fflush(out);
  }

 private:
  static std::FILE* stream() {
    switch (g_console_log.load()) {
      case ConsoleLog::standard_output: return stdout;
      case ConsoleLog::standard_error: return stderr;
      case ConsoleLog::off: return nullptr;
    }
    return stdout;
  }
};

// "%v" is the message alone: the line is already laid out by the logger.
spdlog::sink_ptr with_line_end(spdlog::sink_ptr sink, const char* line_end) {
  sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v", spdlog::pattern_time_type::local, line_end));
  return sink;
}

// Appends UTF-8 lines ending in CR LF, never truncating; rolls over by size
// (settings LOG_MAX_BYTES, LOG_BACKUP_COUNT). The files, and the folders
// made for them, are owner-only: they hold names and message texts. Absent
// when the file cannot be opened: logging must not stop the automation, so
// it says once why the file stays empty.
std::shared_ptr<LogDestination> log_file(const std::filesystem::path& path) {
  const Settings& config = settings();
  if (path.has_parent_path()) {
    try {
      fileio::create_missing_directories_private(path.parent_path());
    } catch (const std::filesystem::filesystem_error&) {
      // Opening the file below fails and says so.
    }
  }
  spdlog::file_event_handlers private_files;
  private_files.after_open = [](const spdlog::filename_t& file, std::FILE*) { fileio::make_private_file(file); };
  try {
    return std::make_shared<LogDestination>(with_line_end(
        std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path.string(), config.LOG_MAX_BYTES,
                                                               config.LOG_BACKUP_COUNT, false, private_files),
        "\r\n"));
  } catch (const spdlog::spdlog_ex&) {
    std::cerr << "cannot open log file " << utf8_from_path(path) << std::endl;
    return nullptr;
  }
}

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<Logger>> loggers;
  // Kept when the loggers are forgotten so references handed out stay valid.
  std::vector<std::unique_ptr<Logger>> retired;
  std::shared_ptr<LogDestination> standard_output;
  std::map<std::string, std::shared_ptr<LogDestination>> files;

  // Same file, same destination (and lock), however the name was written.
  // Null when the file cannot be opened.
  std::shared_ptr<LogDestination> file(const std::string& name) {
    std::error_code ignored;
    std::filesystem::path path = path_from_utf8(name);
    std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    if (!absolute.empty()) path = absolute.lexically_normal();
    const std::string key = utf8_from_path(path);
    auto& destination = files[key];
    if (!destination) destination = log_file(path);
    return destination;
  }

  std::shared_ptr<LogDestination> console() {
    if (!standard_output) {
      standard_output =
          std::make_shared<LogDestination>(with_line_end(std::make_shared<ConsoleSink>(), "\n"));
    }
    return standard_output;
  }
};

Registry& registry() {
  static Registry instance;
  // The platform's one-time notices (a UI Automation call the client lacks,
  // and the way taken instead) go to the library's log from its first line.
  static const bool notices_routed = [] {
    platform::set_notice_handler([](const std::string& message) { get_logger("vexel.core.uia").warning(message); });
    return true;
  }();
  (void)notices_routed;
  return instance;
}

std::string local_time_text(double wall_seconds) {
  // Milliseconds are cut, not rounded; the tiny bias absorbs the binary
  // representation of a time such as .123.
  const auto total_ms = static_cast<long long>(std::floor(wall_seconds * 1000.0 + 1e-3));
  std::time_t seconds = static_cast<std::time_t>(total_ms / 1000);
  long long millis = total_ms % 1000;
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  const std::tm local = calendar::local_tm(seconds);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d,%03lld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec, millis);
  return buffer;
}

}  // namespace

std::string_view level_name(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return "DEBUG";
    case LogLevel::info: return "INFO";
    case LogLevel::warning: return "WARNING";
    case LogLevel::error: return "ERROR";
    case LogLevel::critical: return "CRITICAL";
  }
  return "INFO";
}

LogLevel parse_log_level(std::string_view name) {
  for (LogLevel level : {LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error,
                         LogLevel::critical}) {
    if (text::iequals_ascii(name, level_name(level))) return level;
  }
  return LogLevel::info;
}

std::string format_log_line(double wall_seconds, std::string_view name, LogLevel level,
                            std::string_view message) {
  std::string line;
  line.reserve(LOG_FORMAT.size() + name.size() + message.size() + 32);
  std::size_t pos = 0;
  while (pos < LOG_FORMAT.size()) {
    const std::size_t open = LOG_FORMAT.find('{', pos);
    const std::size_t close = open == std::string_view::npos ? open : LOG_FORMAT.find('}', open);
    if (close == std::string_view::npos) {
      line += LOG_FORMAT.substr(pos);
      break;
    }
    line += LOG_FORMAT.substr(pos, open - pos);
    const std::string_view field = LOG_FORMAT.substr(open + 1, close - open - 1);
    if (field == "time") line += local_time_text(wall_seconds);
    else if (field == "name") line += name;
    else if (field == "level") line += level_name(level);
    else if (field == "message") line += message;
    pos = close + 1;
  }
  return line;
}

Logger::Logger(std::string name, LogLevel level, Layout layout,
               std::vector<std::shared_ptr<LogDestination>> destinations)
    : name_(std::move(name)), level_(level), layout_(layout) {
  std::vector<spdlog::sink_ptr> sinks;
  for (const auto& destination : destinations) {
    if (destination) sinks.push_back(destination->sink());
  }
  sink_ = std::make_shared<spdlog::logger>(name_, sinks.begin(), sinks.end());
  sink_->set_level(spdlog::level::trace);  // the level test is this class's own
  // Every line goes out at once, so a crash loses none and the lines of
  // two processes sharing a file stay in order.
  sink_->flush_on(spdlog::level::trace);
  // A line that cannot be written (a full disk) is lost, and nothing else:
  // the next line is tried again. Saying so would need the same disk.
  sink_->set_error_handler([](const std::string&) {});
}

void Logger::log(LogLevel level, std::string_view message) const {
  if (!is_enabled_for(level)) return;
  // A name or a text with a line break must not start a line of its own.
  const std::string escaped = text::escape_controls(message);
  const std::string line =
      layout_ == Layout::message_only
          ? escaped
          : format_log_line(platform::clock().wall(), name_, level, escaped);
  sink_->log(spdlog::level::info, spdlog::string_view_t(line.data(), line.size()));
}

const Logger& get_logger(const std::string& name) {
  const Settings& config = settings();
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto& logger = r.loggers[name];
  if (!logger) {
    logger = std::make_unique<Logger>(name, parse_log_level(config.LOG_LEVEL),
                                      Logger::Layout::standard,
                                      std::vector{r.console(), r.file(config.LOG_FILE)});
  }
  return *logger;
}

const Logger& get_message_file_logger(const std::string& name, const std::string& file,
                                      LogLevel level) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto& logger = r.loggers[name];
  if (!logger) {
    logger = std::make_unique<Logger>(name, level, Logger::Layout::message_only,
                                      std::vector{r.file(file)});
  }
  return *logger;
}

void set_console_log(ConsoleLog where) { g_console_log = where; }

void forget_loggers_for_testing() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto& [name, logger] : r.loggers) r.retired.push_back(std::move(logger));
  r.loggers.clear();
}

}  // namespace vexel
