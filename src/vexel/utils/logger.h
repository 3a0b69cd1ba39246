#pragma once
// The library's named loggers, on spdlog. A logger is configured on the
// first request for its name and keeps its destinations for the life of the
// process; a destination (standard output, one file) is shared by every
// logger that writes to it and writes whole lines under its own lock. Log
// files roll over by size (LOG_MAX_BYTES, LOG_BACKUP_COUNT).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog {
class logger;
}

namespace vexel {

enum class LogLevel { debug = 10, info = 20, warning = 30, error = 40, critical = 50 };

// "DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL".
std::string_view level_name(LogLevel level);
// A level name in any case; an unrecognised name means info.
LogLevel parse_log_level(std::string_view name);

// Where a logger's lines go. Implemented in logger.cpp; a null destination
// (a file that could not be opened) is left out.
class LogDestination;

class Logger {
 public:
  enum class Layout {
    standard,      // time, name, level and message (LOG_FORMAT)
    message_only,  // the message text alone
  };

  Logger(std::string name, LogLevel level, Layout layout,
         std::vector<std::shared_ptr<LogDestination>> destinations);

  const std::string& name() const { return name_; }
  LogLevel level() const { return level_; }
  bool is_enabled_for(LogLevel level) const { return level >= level_; }

  void log(LogLevel level, std::string_view message) const;
  void debug(std::string_view message) const { log(LogLevel::debug, message); }
  void info(std::string_view message) const { log(LogLevel::info, message); }
  void warning(std::string_view message) const { log(LogLevel::warning, message); }
  void error(std::string_view message) const { log(LogLevel::error, message); }
  void critical(std::string_view message) const { log(LogLevel::critical, message); }

 private:
  std::string name_;
  LogLevel level_;
  Layout layout_;
  std::shared_ptr<spdlog::logger> sink_;
};

// The logger of `name` ("vexel" and the component's place, joined by dots):
// standard output and LOG_FILE, standard layout, level LOG_LEVEL. The log
// file's folder is created first. Later requests return the same logger.
const Logger& get_logger(const std::string& name);

// The logger of `name` that writes the message alone to `file` only,
// accepting `level` and above; configured on the first request like
// get_logger (the file's folder is created first).
const Logger& get_message_file_logger(const std::string& name, const std::string& file,
                                      LogLevel level);

// The line as the standard layout writes it, without the line end; the time
// is local, from seconds since the epoch.
std::string format_log_line(double wall_seconds, std::string_view name, LogLevel level,
                            std::string_view message);

// Where the loggers' console lines go: standard output (the default),
// standard error, or nowhere. For programs whose standard output is their
// result; the log file is not affected.
enum class ConsoleLog { standard_output, standard_error, off };
void set_console_log(ConsoleLog where);

// Test hook: later requests configure loggers afresh (with the settings then
// in force). Loggers handed out before stay valid and keep writing where
// they wrote.
void forget_loggers_for_testing();

}  // namespace vexel
