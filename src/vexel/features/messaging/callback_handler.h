#pragma once
// Handlers around a plain message callback. CallbackHandler calls it on the
// listener's polling thread; AsyncCallbackHandler calls it on a worker of
// its own and hands the actions to the processor through its emitter, so a
// slow callback (an AI request) never holds up polling.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "vexel/features/messaging/message_callback.h"
#include "vexel/features/messaging/message_handler.h"
#include "vexel/utils/background_thread.h"

namespace vexel {

// The actions of a callback result: actions as they are; a text becomes a
// reply to the event's group only with `auto_reply` (and, with
// `reply_on_at`, only for a mention).
Actions build_callback_actions(const MessageEvent& event, const CallbackResult& result, bool auto_reply,
                               bool reply_on_at);

class CallbackHandler : public MessageHandler {
 public:
  // `auto_reply` turns text results into replies; `reply_on_at` only for
  // messages that mention the account. Actions are used either way.
  explicit CallbackHandler(MessageCallback callback, bool auto_reply = false, bool reply_on_at = false);

  Actions handle(const MessageEvent& event) override;
  bool requires_group_nickname() const override { return reply_on_at_ || callback_.reply_on_at; }

  Actions _build_actions(const MessageEvent& event, const CallbackResult& result) const {
    return build_callback_actions(event, result, auto_reply_, reply_on_at_);
  }

 protected:
  MessageCallback callback_;
  bool auto_reply_;
  bool reply_on_at_;
};

class AsyncCallbackHandler : public CallbackHandler {
 public:
  // How long stop() waits for a callback in progress.
  static constexpr double STOP_WAIT_SECONDS = 2.0;

  // `queue_size` 0: the job queue is unbounded.
  explicit AsyncCallbackHandler(MessageCallback callback, bool auto_reply = false, bool reply_on_at = false,
                                std::size_t queue_size = 0);
  ~AsyncCallbackHandler() override;

  // Keeps the emitter and starts the worker unless it runs.
  void set_action_emitter(ActionEmitter emit) override;
  // Queues the event without blocking (a full queue drops it with a
  // warning, and tells the observer); the actions come later through the
  // emitter.
  Actions handle(const MessageEvent& event) override;
  // Nothing new starts: the queued jobs are dropped (and counted in the
  // log), the callback in progress is told to stop and waited for up to
  // STOP_WAIT_SECONDS; a worker still in it then finishes on its own and
  // its answer is dropped.
  void stop() override;

  // Told of every event dropped because the job queue was full.
  void on_queue_full(std::function<void(const MessageEvent&)> observer) { on_queue_full_ = std::move(observer); }

 private:
  struct Worker;
  static void _run_worker(Worker& worker);

  // The current worker state (handle() may run while stop() replaces it).
  std::shared_ptr<Worker> worker() const;

  std::size_t queue_size_;
  // What the worker thread uses, shared with it; replaced when a worker
  // had to be left running, so a restart never shares it with that one.
  mutable std::mutex worker_mutex_;
  std::shared_ptr<Worker> worker_;
  BackgroundThread thread_;
  std::function<void(const MessageEvent&)> on_queue_full_;
};

}  // namespace vexel
