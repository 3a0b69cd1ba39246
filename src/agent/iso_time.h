#pragma once
// ISO 8601 times as the control plane sends them and as the worker writes
// them. Times are microseconds since the Unix epoch.
#include <cstdint>
#include <string>
#include <string_view>

namespace agent {

// Parses "YYYY-MM-DD[T ]HH[:MM[:SS[.fraction]]]" followed by "Z" or an
// offset (+HH:MM, +HHMM, +HH). Throws std::invalid_argument when the text
// is not such a time, or has no offset and so names no instant.
std::int64_t parse_iso8601_instant(std::string_view text);

// "YYYY-MM-DDTHH:MM:SS.ffffff+00:00".
std::string format_utc_iso8601(std::int64_t epoch_micros);

// Seconds (with fraction) to microseconds, rounded.
std::int64_t to_epoch_micros(double epoch_seconds);

}  // namespace agent
