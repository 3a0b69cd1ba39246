#pragma once
// What the fuzz targets share: a simulated desktop with a logged-in WeChat
// on virtual time, and a scratch agent.db. Nothing here touches the
// network or the real desktop.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "agent/database.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/sim/world.h"

namespace fuzzing {

// A fresh desktop with WeChat (contacts, groups, chats, a pending friend
// request), installed as the platform while it lives. Its clock is virtual:
// every wait passes at once, so a command runs in microseconds.
class FuzzScene {
 public:
  FuzzScene();
  FuzzScene(const FuzzScene&) = delete;
  FuzzScene& operator=(const FuzzScene&) = delete;

  platform::VirtualClock& clock() { return clock_; }
  sim::World& world() { return world_; }

 private:
  platform::VirtualClock clock_;
  sim::World world_;
  platform::ScopedPlatform guard_;
};

// agent.db in a scratch folder of this process, emptied for each call.
// Writes are not flushed: nothing here outlives the process.
agent::Database& empty_scratch_db();

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzzing
