#pragma once
// The base of everything that turns a group message into actions.
#include <functional>

#include "vexel/features/messaging/actions.h"
#include "vexel/features/messaging/message_event.h"

namespace vexel {

// Appends one action to the processor's queue; callable from any thread.
using ActionEmitter = std::function<void(ActionPtr)>;

class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  // Called on the listener's polling thread, one event at a time.
  virtual Actions handle(const MessageEvent& event) = 0;
  virtual void set_action_emitter(ActionEmitter emit) {}
  // Releases the handler's own resources (threads).
  virtual void stop() {}
  // The handler needs the account's group nicknames (for mention tests).
  virtual bool requires_group_nickname() const { return false; }
};

}  // namespace vexel
