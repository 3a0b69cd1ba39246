#pragma once
// A background thread that can be waited for with a time limit.
//
// Nothing here waits without bound unless asked to: join_for() gives up
// after its limit, and a thread still running when its BackgroundThread
// goes is left to finish on its own. So a body must own, or share the
// ownership of, everything it uses beyond the life of its owner; an owner
// whose thread uses the owner itself waits with join() before it goes.
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace vexel {

// One time limit (real time, as threads coordinate on) shared by several
// waits in turn.
class WaitDeadline {
 public:
  explicit WaitDeadline(double seconds)
      : end_(std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                     std::chrono::duration<double>(seconds))) {}
  // Seconds left, 0 once it has passed.
  double remaining() const {
    const auto left = std::chrono::duration<double>(end_ - std::chrono::steady_clock::now()).count();
    return left > 0 ? left : 0.0;
  }

 private:
  std::chrono::steady_clock::time_point end_;
};

class BackgroundThread {
 public:
  BackgroundThread() = default;
  ~BackgroundThread() { release(); }
  BackgroundThread(const BackgroundThread&) = delete;
  BackgroundThread& operator=(const BackgroundThread&) = delete;

  // Starts `body` on a new thread; an earlier thread is let go as the
  // destructor lets it go.
  void start(std::function<void()> body) {
    release();
    std::packaged_task<void()> task(std::move(body));
    done_ = task.get_future().share();
    thread_ = std::thread(std::move(task));
  }

  bool is_alive() const {
    return done_.valid() && done_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
  }
  bool is_current() const { return thread_.get_id() == std::this_thread::get_id(); }

  // Waits up to `seconds` of real time; true when the thread has ended.
  bool join_for(double seconds) {
    if (!thread_.joinable()) return true;
    if (is_current()) return false;
    if (done_.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready) return false;
    thread_.join();
    return true;
  }

  // Waits until the thread has ended (never for the calling thread).
  void join() {
    if (thread_.joinable() && !is_current()) thread_.join();
  }

  // Joins a thread that has ended; lets one that still runs (or that is
  // the caller) go on by itself, no longer tracked here.
  void release() {
    if (!thread_.joinable()) return;
    if (!is_current() && !is_alive()) {
      thread_.join();
    } else {
      thread_.detach();
    }
    done_ = {};
  }

 private:

  std::thread thread_;
  std::shared_future<void> done_;
};

}  // namespace vexel
