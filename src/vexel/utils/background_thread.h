#pragma once
// A background thread that can be waited for with a time limit. A thread
// still running when the limit passes is left to finish and joined by the
// destructor, so nothing it uses is freed under it.
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace vexel {

class BackgroundThread {
 public:
  BackgroundThread() = default;
  ~BackgroundThread() {
    if (thread_.joinable()) thread_.join();
  }
  BackgroundThread(const BackgroundThread&) = delete;
  BackgroundThread& operator=(const BackgroundThread&) = delete;

  // Starts `body` on a new thread; an earlier, finished thread is joined.
  void start(std::function<void()> body) {
    if (thread_.joinable()) thread_.join();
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

 private:
  std::thread thread_;
  std::shared_future<void> done_;
};

}  // namespace vexel
