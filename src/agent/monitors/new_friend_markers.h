#pragma once
// The greeting monitor's tracking map (new_friend_marker_events_v3): for
// each chat row, keyed in the new-friend form, whether its greeting marker
// was showing at the last scan and how many times it has been reported as
// a new occurrence (the generation, part of the event key).
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace agent {

// One scanned row of the chat list.
struct GreetingEntry {
  std::string key;  // new-friend session key
  std::string automation_id;
  long long occurrence = 0;
  bool has_marker = false;
};

struct MarkerRecord {
  bool active = false;
  long long generation = 0;
};

using MarkerMap = std::map<std::string, MarkerRecord>;

// A row to report, with the generation its event key carries.
struct GreetingCandidate {
  std::string key;
  std::string automation_id;
  long long occurrence = 0;
  long long generation = 0;
};

struct MarkerChanges {
  std::vector<GreetingCandidate> candidates;
  int cleared = 0;
};

// The stored map: entries whose value is an object, `active` false and
// `generation` 0 when missing. Text that is not a JSON object gives an
// empty map.
MarkerMap parse_marker_map(const std::string& stored);
// Sorted keys, non-ASCII as itself.
std::string dump_marker_map(const MarkerMap& map);

// The first scan: every row recorded with its marker state, generation 0.
MarkerMap baseline_markers(const std::vector<GreetingEntry>& entries);

// Applies one scan to `map`: a marker that newly shows up raises the
// generation and is a candidate; one still showing since a report is a
// candidate again under the same generation; one that vanished counts as
// cleared. Rows not scanned keep their records.
MarkerChanges advance_markers(MarkerMap& map, const std::vector<GreetingEntry>& entries);

}  // namespace agent
