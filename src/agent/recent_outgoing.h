#pragma once
// Memory of texts the agent sent recently, so that their echo in WeChat's
// chat list is not mistaken for an incoming message. Stored as a JSON array
// under auto_reply_recent_outgoing_v1; records live ten minutes.
#include <string_view>

#include "agent/database.h"

namespace agent {

inline constexpr double RECENT_OUTGOING_TTL_SECONDS = 600.0;
inline constexpr std::size_t RECENT_OUTGOING_MAX_RECORDS = 100;
// Shorter texts match too much by chance to be taken for an echo.
inline constexpr std::size_t RECENT_OUTGOING_MIN_CHARS = 8;

// Remembers `message` as sent to `target` (nothing is added when the text is
// all whitespace) and prunes expired records.
void remember_recent_outgoing_message(Database& db, std::string_view target,
                                      std::string_view message);

// True when `preview` of `target`'s chat row is the echo of a text the agent
// sent there within the last ten minutes: a prefix match in either direction
// on whitespace-free text, both sides at least eight characters.
bool is_recent_outgoing_preview(Database& db, std::string_view target, std::string_view preview);

}  // namespace agent
