#pragma once
// The greeting monitor's tracking map (new_friend_marker_events_v3): for
// each chat row, keyed in the new-friend form, whether its greeting marker
// was showing at the last scan and how many times it has been reported as
// a new occurrence (the generation, part of the event key). The first-friend
// request monitor keeps its map (keyed by fingerprint) in the same form.
// Both stay bounded as tracking_retention.h describes.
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
  // The day the row went out of sight; absent while it is seen.
  std::optional<long long> unseen_since;
};

struct MarkerMap {
  std::map<std::string, MarkerRecord> records;
  // The highest generation of a record dropped for age: new records start
  // from it.
  long long dropped_generation = 0;

  // The record of `key`; a key without one gets a fresh record (inactive,
  // at the dropped generation).
  MarkerRecord& record(const std::string& key);
};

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
// cleared. Rows not scanned keep their records until they expire (`today`,
// tracking_retention.h); a scan that saw no row at all ages nothing.
MarkerChanges advance_markers(MarkerMap& map, const std::vector<GreetingEntry>& entries, long long today);

// The records of `seen` keys lose their unseen stamp, the others get one
// (today) when they have none, and expired records are dropped.
void age_markers(MarkerMap& map, const std::vector<std::string>& seen, long long today);

}  // namespace agent
