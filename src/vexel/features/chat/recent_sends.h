#pragma once
// Which target got which text when: a send repeated within the window is
// suppressed. Only successful sends are remembered, and a suppressed repeat
// does not refresh the time.
#include <map>
#include <string>

namespace vexel {

class RecentSends {
 public:
  explicit RecentSends(double window_seconds) : window_seconds_(window_seconds) {}

  // The key was stored at most the window ago (exactly the window still
  // counts).
  bool was_sent_recently(const std::string& key, double now) const;
  // Drops entries older than the window, then stores the key at `now`.
  void remember(const std::string& key, double now);
  std::size_t size() const { return sent_at_.size(); }

 private:
  double window_seconds_;
  std::map<std::string, double> sent_at_;
};

}  // namespace vexel
