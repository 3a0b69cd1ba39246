#pragma once
// The library's log and send audit go to files in a folder of the test's
// own, at a chosen level, for the object's life; the settings and loggers
// of before come back afterwards.
#include <filesystem>
#include <string>

#include "vexel/settings.h"
#include "vexel/utils/logger.h"

namespace testsupport {

class LibraryLogFiles {
 public:
  explicit LibraryLogFiles(const std::filesystem::path& dir, std::string level = "INFO") {
    vexel::Settings settings;
    settings.LOG_LEVEL = std::move(level);
    settings.LOG_FILE = (dir / "vexel.log").string();
    settings.SEND_AUDIT_LOG_FILE = (dir / "vexel_send_audit.jsonl").string();
    vexel::reload_settings(settings);
    vexel::forget_loggers_for_testing();
  }
  ~LibraryLogFiles() {
    vexel::forget_loggers_for_testing();
    vexel::reload_settings();
  }
  LibraryLogFiles(const LibraryLogFiles&) = delete;
  LibraryLogFiles& operator=(const LibraryLogFiles&) = delete;
};

}  // namespace testsupport
