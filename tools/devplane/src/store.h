#pragma once
// The development control plane's SQLite file and the one lock around it.
// HTTP requests arrive on several threads; each store operation runs whole
// under the lock, inside one transaction, so a claim can never hand the same
// command to two requests.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

#include "agent/database.h"

namespace devplane {

// Microseconds since the Unix epoch; tests supply their own.
using Clock = std::function<std::int64_t()>;
inline constexpr std::int64_t kMicrosPerSecond = 1'000'000;
std::int64_t system_clock_micros();

class Store {
 public:
  explicit Store(const std::filesystem::path& file, Clock clock = system_clock_micros);

  std::int64_t now() const { return clock_(); }

  // Runs `work(db)` under the lock in one transaction, rolled back when it
  // throws.
  template <typename Work>
  auto transaction(Work&& work) {
    std::lock_guard lock(mutex_);
    db_.exec("BEGIN IMMEDIATE");
    try {
      if constexpr (std::is_void_v<decltype(work(db_))>) {
        work(db_);
        db_.exec("COMMIT");
      } else {
        auto result = work(db_);
        db_.exec("COMMIT");
        return result;
      }
    } catch (...) {
      db_.exec("ROLLBACK");
      throw;
    }
  }

 private:
  std::mutex mutex_;
  agent::Database db_;
  Clock clock_;
};

}  // namespace devplane
