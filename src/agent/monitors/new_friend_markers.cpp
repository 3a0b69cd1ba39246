#include "agent/monitors/new_friend_markers.h"

#include <algorithm>
#include <set>

#include "agent/monitors/tracking_retention.h"
#include "common/json.h"

namespace agent {

namespace {

using jsonx::json;

bool truthy(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0.0;
  if (value.is_string() || value.is_array() || value.is_object()) return !value.empty();
  return false;
}

}  // namespace

MarkerRecord& MarkerMap::record(const std::string& key) {
  auto [found, added] = records.try_emplace(key);
  if (added) found->second.generation = dropped_generation;
  return found->second;
}

MarkerMap parse_marker_map(const std::string& stored) {
  MarkerMap map;
  auto parsed = jsonx::parse(stored);
  if (!parsed || !parsed->is_object()) return map;
  for (const auto& [key, value] : parsed->items()) {
    if (key == DROPPED_GENERATION_MEMBER) {
      map.dropped_generation = std::max(0LL, jsonx::whole_number_or_zero(value));
      continue;
    }
    if (!value.is_object()) continue;
    MarkerRecord record;
    if (auto active = value.find("active"); active != value.end()) record.active = truthy(*active);
    if (auto generation = value.find("generation"); generation != value.end()) {
      record.generation = jsonx::whole_number_or_zero(*generation);
    }
    if (auto unseen = value.find(UNSEEN_SINCE_MEMBER); unseen != value.end() && unseen->is_number()) {
      record.unseen_since = jsonx::whole_number_or_zero(*unseen);
    }
    map.records[key] = record;
  }
  return map;
}

std::string dump_marker_map(const MarkerMap& map) {
  json object = json::object();
  for (const auto& [key, record] : map.records) {
    json stored{{"active", record.active}, {"generation", record.generation}};
    if (record.unseen_since) stored[UNSEEN_SINCE_MEMBER] = *record.unseen_since;
    object[key] = std::move(stored);
  }
  if (map.dropped_generation > 0) object[DROPPED_GENERATION_MEMBER] = map.dropped_generation;
  return jsonx::dump(object);
}

MarkerMap baseline_markers(const std::vector<GreetingEntry>& entries) {
  MarkerMap map;
  for (const GreetingEntry& entry : entries) map.records[entry.key] = MarkerRecord{entry.has_marker, 0, std::nullopt};
  return map;
}

MarkerChanges advance_markers(MarkerMap& map, const std::vector<GreetingEntry>& entries, long long today) {
  MarkerChanges changes;
  std::vector<std::string> seen;
  for (const GreetingEntry& entry : entries) {
    MarkerRecord& record = map.record(entry.key);
    if (entry.has_marker && !record.active) {
      ++record.generation;
      changes.candidates.push_back({entry.key, entry.automation_id, entry.occurrence, record.generation});
    } else if (entry.has_marker && record.generation > 0) {
      // Still showing since it was reported: the same event again.
      changes.candidates.push_back({entry.key, entry.automation_id, entry.occurrence, record.generation});
    } else if (!entry.has_marker && record.active) {
      ++changes.cleared;
    }
    record.active = entry.has_marker;
    seen.push_back(entry.key);
  }
  if (!entries.empty()) age_markers(map, seen, today);
  return changes;
}

void age_markers(MarkerMap& map, const std::vector<std::string>& seen, long long today) {
  const std::set<std::string> visible(seen.begin(), seen.end());
  std::vector<UnseenRecord> unseen;
  for (auto& [key, record] : map.records) {
    if (visible.count(key)) {
      record.unseen_since.reset();
      continue;
    }
    if (!record.unseen_since || *record.unseen_since > today) record.unseen_since = today;
    unseen.push_back({key, *record.unseen_since, record.generation});
  }
  const Expiry expiry = expired_records(std::move(unseen), today);
  for (const std::string& key : expiry.keys) map.records.erase(key);
  map.dropped_generation = std::max(map.dropped_generation, expiry.highest_generation);
}

}  // namespace agent
