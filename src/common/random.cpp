#include "common/random.h"

#include <mutex>
#include <random>

namespace randomness {
namespace {
std::mutex g_mutex;
std::mt19937_64& engine() {
  static std::mt19937_64 e{std::random_device{}()};
  return e;
}
}  // namespace

double uniform(double low, double high) {
  std::lock_guard lock(g_mutex);
  return std::uniform_real_distribution<double>(low, high)(engine());
}

long long uniform_int(long long low, long long high) {
  std::lock_guard lock(g_mutex);
  return std::uniform_int_distribution<long long>(low, high)(engine());
}

void seed(std::uint64_t value) {
  std::lock_guard lock(g_mutex);
  engine().seed(value);
}

}  // namespace randomness
