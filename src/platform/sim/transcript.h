#pragma once
// What the simulated WeChat received, as JSON Lines: one object a line
// with `t` (seconds since the scenario was loaded) and `event` first, then
// the event's members. Lines are appended and flushed one by one, and kept
// in memory for tests.
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "common/json.h"

namespace sim {

class Transcript {
 public:
  // No file: lines are only kept in memory.
  Transcript() = default;
  explicit Transcript(const std::string& path);

  // Writes {"t": t, "event": event, ...members}.
  void record(double t, const std::string& event, const jsonx::ordered_json& members);
  std::vector<jsonx::ordered_json> lines() const;
  // The lines of one event kind.
  std::vector<jsonx::ordered_json> of(const std::string& event) const;

 private:
  mutable std::mutex mutex_;
  std::ofstream file_;
  std::vector<jsonx::ordered_json> lines_;
};

}  // namespace sim
