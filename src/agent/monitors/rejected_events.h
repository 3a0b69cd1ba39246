#pragma once
// Events the control plane refused for good (a 4xx that asking again would
// not change). A monitor that reports an event on every scan while it
// lasts logs such a refusal once and then stops posting that event key.
// Kept for the worker's life only: the stored tracking maps keep their
// shape, so a restarted worker asks once more.
#include <set>
#include <string>

namespace agent {

class RejectedEvents {
 public:
  bool contains(const std::string& event_key) const { return keys_.count(event_key) > 0; }
  void add(const std::string& event_key) { keys_.insert(event_key); }

 private:
  std::set<std::string> keys_;
};

}  // namespace agent
