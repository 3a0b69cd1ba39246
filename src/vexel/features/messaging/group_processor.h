#pragma once
// Joins listening, replying and forwarding: the listener reports messages,
// the handlers turn them into actions, and one sender thread executes every
// action in turn, so no two sends ever compete for WeChat's windows, focus
// or clipboard.
//
// Stopping is bounded: nothing new starts once stop() is called, the
// action in progress finishes, the actions still queued are dropped (and
// counted in the log), and stop() waits at most STOP_SECONDS in all.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vexel/client.h"
#include "vexel/features/messaging/message_handler.h"
#include "vexel/features/messaging/message_listener.h"
#include "vexel/utils/background_thread.h"
#include "vexel/utils/blocking_queue.h"
#include "vexel/utils/stop_event.h"

namespace vexel {

// What became of an action on the sender thread.
enum class ActionResult {
  done,
  // A forward of the same text to the same chat went out moments ago, so
  // this one was not sent (the chat page's de-duplication).
  skipped_repeat,
  failed,
};

// Told of every action after the sender thread ran it, with the error's
// message when it failed with one.
using ActionObserver =
    std::function<void(const MessageAction& action, ActionResult result, const std::string& error)>;

struct ProcessorOptions {
  std::map<std::string, std::string> group_nicknames;
  double tick = 0.1;
  int batch_size = 8;
  int tail_size = 8;
  // For callers that report what the pipeline did (the vexel tool).
  ActionObserver on_action_done;
  // Told of the listener's lasting troubles (a closed group window, a list
  // that cannot be read), at most once a minute each.
  std::function<void(const std::string& message)> on_problem;
};

class WeChatGroupProcessor : public ClientService {
 public:
  // The whole stop: listener, handlers and the action in progress.
  static constexpr double STOP_SECONDS = 4.0;

  // Duplicated groups are dropped, the first fixing the order. No groups,
  // then no handlers, throw std::invalid_argument. The handlers are not
  // owned but started and stopped here. `make_listener` builds the group
  // listener when the processor starts.
  WeChatGroupProcessor(WeChatClient& client, std::vector<std::string> groups,
                       std::vector<std::shared_ptr<MessageHandler>> handlers, ListenerFactory make_listener,
                       bool ignore_client_sent = true, ProcessorOptions options = {});
  // Stops, then waits for the action in progress however long it takes.
  ~WeChatGroupProcessor() override;

  // Sender thread, the handlers' workers, then the listener; a failure
  // opening the listen sessions escapes. Blocking waits for stop() or an
  // interrupt (Ctrl+C), then stops.
  WeChatGroupProcessor& start(bool block = false);
  // stop_within(STOP_SECONDS).
  void stop() override;
  // Listener, handlers, then the sender: the action in progress finishes,
  // queued actions are dropped. True when every thread of the processor
  // and its listener ended within `seconds` (real time).
  bool stop_within(double seconds);
  // Waits, without a limit, until the threads of the processor and its
  // listener have ended (after a stop only the work in progress remains).
  void join() override;
  bool is_running() const;

  const std::vector<std::string>& groups() const { return groups_; }
  // The action emitter's work: append to the action queue (any thread);
  // refused once the processor is stopped.
  void emit(ActionPtr action);

  // The listener's callback: echo check, then every handler in order.
  void _dispatch_message(const MessageEvent& event);
  ActionResult _execute_action(const ActionPtr& action);

 private:
  using ActionQueue = BlockingQueue<ActionPtr>;
  static void push(ActionQueue& queue, ActionPtr action);
  void _send_loop();
  ActionResult _execute_reply(const class ReplyAction& action);
  ActionResult _execute_forward(const class ForwardAction& action);
  void _record_group_send(const std::string& target_name, const std::string& target_type,
                          const std::string& content);
  bool is_listened(const std::string& group) const;

  WeChatClient& client_;
  std::vector<std::string> groups_;
  std::vector<std::shared_ptr<MessageHandler>> handlers_;
  ListenerFactory make_listener_;
  bool ignore_client_sent_;
  ProcessorOptions options_;

  // The sender thread reads it while start() may be creating it.
  std::shared_ptr<MessageListener> listener() const;
  mutable std::mutex listener_mutex_;
  std::shared_ptr<MessageListener> listener_;
  // Shared with the emitters handed to the handlers, whose workers may
  // outlive the processor.
  std::shared_ptr<ActionQueue> actions_ = std::make_shared<ActionQueue>();
  StopEvent stop_;
  std::atomic<bool> started_{false};
  BackgroundThread sender_;
};

}  // namespace vexel
