#pragma once
// The one seedable source of random pauses and jitter, so tests can make
// them repeatable.
#include <cstdint>

namespace randomness {

// Uniform draw from [low, high].
double uniform(double low, double high);
// Uniform integer from [low, high].
long long uniform_int(long long low, long long high);
void seed(std::uint64_t value);

}  // namespace randomness
