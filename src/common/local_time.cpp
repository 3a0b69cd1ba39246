#include "common/local_time.h"

#include <mutex>

namespace calendar {

std::tm local_tm(std::time_t seconds) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::tm local{};
  if (const std::tm* converted = std::localtime(&seconds)) local = *converted;
  return local;
}

}  // namespace calendar
