#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace platform {

double SystemClock::monotonic() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double SystemClock::wall() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

void SystemClock::sleep(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

VirtualClock::VirtualClock(double wall_at_start) : wall_offset_(wall_at_start) {}

double VirtualClock::monotonic() {
  std::lock_guard lock(mutex_);
  return now_;
}

double VirtualClock::wall() {
  std::lock_guard lock(mutex_);
  return wall_offset_ + now_;
}

void VirtualClock::sleep(double seconds) { advance(seconds > 0 ? seconds : 0); }

void VirtualClock::advance(double seconds) {
  std::unique_lock lock(mutex_);
  const double target = now_ + seconds;
  // Callbacks may schedule further callbacks; take them one at a time.
  while (!pending_.empty() && pending_.begin()->first <= target) {
    auto next = pending_.begin();
    if (next->first > now_) now_ = next->first;
    auto callback = std::move(next->second);
    pending_.erase(next);
    callback();
  }
  now_ = target;
}

void VirtualClock::schedule_at(double when, std::function<void()> callback) {
  std::lock_guard lock(mutex_);
  pending_.emplace(when, std::move(callback));
}

void VirtualClock::schedule_after(double delay, std::function<void()> callback) {
  std::lock_guard lock(mutex_);
  pending_.emplace(now_ + delay, std::move(callback));
}

}  // namespace platform
