#include "agent/monitors/new_friend_markers.h"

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

long long integer_or_zero(const json& value) {
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) return static_cast<long long>(value.get<double>());
  return 0;
}

}  // namespace

MarkerMap parse_marker_map(const std::string& stored) {
  MarkerMap map;
  auto parsed = jsonx::parse(stored);
  if (!parsed || !parsed->is_object()) return map;
  for (const auto& [key, value] : parsed->items()) {
    if (!value.is_object()) continue;
    MarkerRecord record;
    if (auto active = value.find("active"); active != value.end()) record.active = truthy(*active);
    if (auto generation = value.find("generation"); generation != value.end()) {
      record.generation = integer_or_zero(*generation);
    }
    map[key] = record;
  }
  return map;
}

std::string dump_marker_map(const MarkerMap& map) {
  json object = json::object();
  for (const auto& [key, record] : map) {
    object[key] = json{{"active", record.active}, {"generation", record.generation}};
  }
  return jsonx::dump(object);
}

MarkerMap baseline_markers(const std::vector<GreetingEntry>& entries) {
  MarkerMap map;
  for (const GreetingEntry& entry : entries) map[entry.key] = MarkerRecord{entry.has_marker, 0};
  return map;
}

MarkerChanges advance_markers(MarkerMap& map, const std::vector<GreetingEntry>& entries) {
  MarkerChanges changes;
  for (const GreetingEntry& entry : entries) {
    MarkerRecord& record = map[entry.key];  // a row never seen: inactive, generation 0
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
  }
  return changes;
}

}  // namespace agent
