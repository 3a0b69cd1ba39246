#pragma once
// Handlers around a plain message callback. CallbackHandler calls it on the
// listener's polling thread; AsyncCallbackHandler calls it on a worker of
// its own and hands the actions to the processor through its emitter, so a
// slow callback (an AI request) never holds up polling.
#include <optional>

#include "vexel/features/messaging/message_callback.h"
#include "vexel/features/messaging/message_handler.h"
#include "vexel/utils/background_thread.h"
#include "vexel/utils/blocking_queue.h"
#include "vexel/utils/stop_event.h"

namespace vexel {

class CallbackHandler : public MessageHandler {
 public:
  // `auto_reply` turns text results into replies; `reply_on_at` only for
  // messages that mention the account. Actions are used either way.
  explicit CallbackHandler(MessageCallback callback, bool auto_reply = false, bool reply_on_at = false);

  Actions handle(const MessageEvent& event) override;
  bool requires_group_nickname() const override { return reply_on_at_ || callback_.reply_on_at; }

  Actions _build_actions(const MessageEvent& event, const CallbackResult& result) const;

 protected:
  MessageCallback callback_;
  bool auto_reply_;
  bool reply_on_at_;
};

class AsyncCallbackHandler : public CallbackHandler {
 public:
  // `queue_size` 0: the job queue is unbounded.
  explicit AsyncCallbackHandler(MessageCallback callback, bool auto_reply = false, bool reply_on_at = false,
                                std::size_t queue_size = 0);
  ~AsyncCallbackHandler() override;

  // Keeps the emitter and starts the worker unless it runs.
  void set_action_emitter(ActionEmitter emit) override;
  // Queues the event without blocking (a full queue drops it with a
  // warning); the actions come later through the emitter.
  Actions handle(const MessageEvent& event) override;
  // Jobs still queued are dropped; waits up to 5 s for the worker.
  void stop() override;

 private:
  void _run_worker();

  // An absent event is the stop marker.
  BlockingQueue<std::optional<MessageEvent>> jobs_;
  std::mutex emitter_mutex_;
  ActionEmitter emit_;
  StopEvent stop_;
  BackgroundThread worker_;
};

}  // namespace vexel
