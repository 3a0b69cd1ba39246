#pragma once
// Time and waiting. All pauses of the product go through the installed
// clock, so tests run them on virtual time.
#include <functional>
#include <map>
#include <mutex>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds on a clock that never goes back.
  virtual double monotonic() = 0;
  // Seconds since the Unix epoch, with fraction.
  virtual double wall() = 0;
  virtual void sleep(double seconds) = 0;
};

class SystemClock : public Clock {
 public:
  double monotonic() override;
  double wall() override;
  void sleep(double seconds) override;
};

// Virtual time: sleeping advances it at once. Callbacks scheduled for a
// moment run, in time order, on the thread whose sleep or advance passes
// that moment; this is how simulated reactions are delayed.
class VirtualClock : public Clock {
 public:
  explicit VirtualClock(double wall_at_start = 1'800'000'000.0);
  double monotonic() override;
  double wall() override;
  void sleep(double seconds) override;

  void advance(double seconds);
  // Runs `callback` once monotonic time reaches `when`.
  void schedule_at(double when, std::function<void()> callback);
  void schedule_after(double delay, std::function<void()> callback);

 private:
  std::recursive_mutex mutex_;
  double now_ = 0.0;
  double wall_offset_;
  std::multimap<double, std::function<void()>> pending_;
};

}  // namespace platform
