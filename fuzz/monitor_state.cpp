// The stored tracking maps of the three monitors (chat rows for automatic
// reply, greeting markers, first friend requests share the marker form),
// whatever a damaged or older agent.db holds: read, advanced by a scan and
// written back, and what was written reads back the same.
#include <stdexcept>
#include <string>
#include <vector>

#include "agent/monitors/auto_reply_rows.h"
#include "agent/monitors/new_friend_markers.h"
#include "support/fuzz_support.h"

namespace {

// A day in 2026; stored stamps may lie before or after it.
constexpr long long kToday = 20'500;

void advance_row_map(const std::string& stored) {
  jsonx::json map = agent::parse_row_map(stored);
  const std::vector<agent::ConfiguredRow> rows{
      {"Alice", "Alice", "session_item_Alice", 0, "sig-1", "明天见"},
      {"Bob", "Bob", "session_item_Bob", 0, "sig-2", "好的"},
  };
  agent::advance_rows(map, rows, kToday);
  const std::string written = jsonx::dump(map);
  if (jsonx::dump(agent::parse_row_map(written)) != written) throw std::logic_error("row map changed on reading");
}

void advance_marker_map(const std::string& stored) {
  agent::MarkerMap map = agent::parse_marker_map(stored);
  const std::vector<agent::GreetingEntry> entries{
      {"Zed", "session_item_Zed", 0, true},
      {"Bob", "session_item_Bob", 0, false},
  };
  agent::advance_markers(map, entries, kToday);
  const std::string written = agent::dump_marker_map(map);
  if (agent::dump_marker_map(agent::parse_marker_map(written)) != written) {
    throw std::logic_error("marker map changed on reading");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string stored(fuzzing::as_text(data, size));
  advance_row_map(stored);
  advance_marker_map(stored);
  return 0;
}
