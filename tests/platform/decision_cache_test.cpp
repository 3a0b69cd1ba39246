// A remembered decision is made once per key while it is fresh, again once
// it is old, and not at all remembered when it failed.
#include "platform/decision_cache.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Checks when the cache calls the decision function it is handed and when it answers from memory.
// Both tests install a virtual clock through a scoped platform, so time passes only as a test
// advances it, and both count calls to tell a new decision from a remembered one.
TEST(DecisionCache, DecidesOncePerKeyWhileFreshThenAgain) {
  platform::VirtualClock clock;
  platform::ScopedPlatform guard{platform::Platform{.clock = &clock}};
  platform::DecisionCache<std::string> cache(300);
  std::map<std::string, int> decided;
  const auto proxy_for = [&](const std::string& origin) {
    return cache.get(origin, [&] {
      ++decided[origin];
      return "proxy-for-" + origin + "-" + std::to_string(decided[origin]);
    });
  };

  EXPECT_EQ(proxy_for("https://cp.example:443"), "proxy-for-https://cp.example:443-1");
  clock.advance(299);
  EXPECT_EQ(proxy_for("https://cp.example:443"), "proxy-for-https://cp.example:443-1");
  EXPECT_EQ(proxy_for("https://ai.example:443"), "proxy-for-https://ai.example:443-1");
  // The first origin's decision is now 301 old, past the limit of 300, and is made anew.
  clock.advance(2);
  EXPECT_EQ(proxy_for("https://cp.example:443"), "proxy-for-https://cp.example:443-2");
  EXPECT_EQ(decided["https://cp.example:443"], 2);
  EXPECT_EQ(decided["https://ai.example:443"], 1);
}

TEST(DecisionCache, AFailedDecisionIsTriedAgainNextTime) {
  platform::VirtualClock clock;
  platform::ScopedPlatform guard{platform::Platform{.clock = &clock}};
  platform::DecisionCache<int> cache(300);
  int calls = 0;
  EXPECT_THROW(cache.get("k", [&]() -> int { ++calls; throw std::runtime_error("no script"); }), std::runtime_error);
  // The throw left nothing remembered, so this call decides and returns 2; the next finds that 2.
  EXPECT_EQ(cache.get("k", [&] { return ++calls; }), 2);
  EXPECT_EQ(cache.get("k", [&] { return ++calls; }), 2);
}

}  // namespace
