#pragma once
// The library's INFO lines would fill a benchmark's output: its logs and
// send audit go to files in `dir` at WARNING.
#include <filesystem>

#include "vexel/settings.h"

inline void quiet_library_logs(const std::filesystem::path& dir) {
  vexel::Settings settings;
  settings.LOG_LEVEL = "WARNING";
  settings.LOG_FILE = (dir / "vexel.log").string();
  settings.SEND_AUDIT_LOG_FILE = (dir / "audit.jsonl").string();
  vexel::reload_settings(settings);
}
