#pragma once
// One observed group message, as the listener reports it to callbacks and
// handlers.
#include <optional>
#include <string>

#include "platform/uia.h"

namespace vexel {

struct MessageEvent {
  std::string group;    // the listened group's name, as the caller named it
  std::string content;  // the item's Name, trimmed
  double timestamp = 0;  // wall-clock seconds when the event was built
  std::optional<std::string> group_nickname;  // the account's own nickname there
  bool is_at_me = false;
  uia::Element raw;  // the message item; may be empty
};

}  // namespace vexel
