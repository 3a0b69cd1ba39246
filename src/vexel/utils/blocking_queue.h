#pragma once
// A first-in-first-out queue shared by threads: producers never block,
// consumers wait (real time, as threads that coordinate may) for the next
// entry. Capacity 0 means unbounded. A closed queue holds nothing and takes
// nothing until it is opened again: how a component that stops drops the
// work that has not begun.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace vexel {

template <typename T>
class BlockingQueue {
 public:
  explicit BlockingQueue(std::size_t capacity = 0) : capacity_(capacity) {}

  // False, and nothing stored, when the queue is full or closed.
  bool try_push(T value) {
    {
      std::lock_guard lock(mutex_);
      if (closed_ || (capacity_ > 0 && entries_.size() >= capacity_)) return false;
      entries_.push_back(std::move(value));
    }
    ready_.notify_one();
    return true;
  }

  // The next entry, or nothing when none came within `seconds` or the
  // queue is closed (a waiting consumer wakes at once then).
  std::optional<T> pop_for(double seconds) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, std::chrono::duration<double>(seconds),
                         [this] { return closed_ || !entries_.empty(); }) ||
        closed_)
      return std::nullopt;
    T value = std::move(entries_.front());
    entries_.pop_front();
    return value;
  }

  // Drops every entry and refuses new ones; returns how many were dropped.
  std::size_t close() {
    std::size_t dropped;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      dropped = entries_.size();
      entries_.clear();
    }
    ready_.notify_all();
    return dropped;
  }
  void open() {
    std::lock_guard lock(mutex_);
    closed_ = false;
  }
  bool is_closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  bool empty() const {
    std::lock_guard lock(mutex_);
    return entries_.empty();
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> entries_;
  bool closed_ = false;
};

}  // namespace vexel
