#pragma once
// Reads the simulated WeChat's transcript (JSON Lines, appended while the
// agent runs) from a byte offset on, so the dashboard can follow it.
#include <cstdint>
#include <filesystem>

#include "common/json.h"

namespace devplane {

struct TranscriptPage {
  jsonx::json entries = jsonx::json::array();  // parsed lines; a line that is no JSON is skipped
  std::uint64_t next = 0;                       // offset to read from next time
};

// Whole lines from `from` on, at most about `max_bytes` of them; a last line
// still being written is left for the next read. A missing file reads as
// empty, and an offset past the end (a file started anew) reads from 0.
TranscriptPage read_transcript(const std::filesystem::path& file, std::uint64_t from, std::uint64_t max_bytes);

}  // namespace devplane
