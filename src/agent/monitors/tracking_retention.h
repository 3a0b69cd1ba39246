#pragma once
// How the monitors' tracking maps stay bounded. A record whose row (or
// request) is missing from a scan is stamped with the day it went out of
// sight; it is dropped once unseen for TRACKING_RETENTION_DAYS, and the
// longest unseen go first while more than TRACKING_MAX_UNSEEN are unseen.
// A record seen again loses its stamp. The highest generation ever dropped
// is kept in the map, and a record made afresh starts from it, so an event
// key once posted is never posted again for a different event.
#include <cstddef>
#include <string>
#include <vector>

namespace agent {

inline constexpr long long TRACKING_RETENTION_DAYS = 90;
inline constexpr std::size_t TRACKING_MAX_UNSEEN = 1000;
// Members of the stored maps: in a record, the day it went out of sight
// (days since the Unix epoch); at the top level, the generation floor.
// Neither can be a session key or a fingerprint.
inline constexpr const char* UNSEEN_SINCE_MEMBER = "unseen_since";
inline constexpr const char* DROPPED_GENERATION_MEMBER = "dropped_generation";

// Today on the platform clock, in days since the Unix epoch.
long long tracking_day();

struct UnseenRecord {
  std::string key;
  long long unseen_since = 0;
  long long generation = 0;
};

struct Expiry {
  std::vector<std::string> keys;    // the records to drop
  long long highest_generation = 0;  // among them, 0 when none
};

// Which of the unseen records go today.
Expiry expired_records(std::vector<UnseenRecord> unseen, long long today);

}  // namespace agent
