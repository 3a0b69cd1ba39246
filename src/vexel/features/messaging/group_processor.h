#pragma once
// Joins listening, replying and forwarding: the listener reports messages,
// the handlers turn them into actions, and one sender thread executes every
// action in turn, so no two sends ever compete for WeChat's windows, focus
// or clipboard.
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

// Told of every action after the sender thread ran it: whether it went
// through, and the error's message when it failed with one.
using ActionObserver = std::function<void(const MessageAction& action, bool ok, const std::string& error)>;

struct ProcessorOptions {
  std::map<std::string, std::string> group_nicknames;
  double tick = 0.1;
  int batch_size = 8;
  int tail_size = 8;
  // For callers that report what the pipeline did (the vexel tool).
  ActionObserver on_action_done;
};

class WeChatGroupProcessor : public ClientService {
 public:
  // Duplicated groups are dropped, the first fixing the order. No groups,
  // then no handlers, throw std::invalid_argument. The handlers are not
  // owned but started and stopped here. `make_listener` builds the group
  // listener when the processor starts.
  WeChatGroupProcessor(WeChatClient& client, std::vector<std::string> groups,
                       std::vector<std::shared_ptr<MessageHandler>> handlers, ListenerFactory make_listener,
                       bool ignore_client_sent = true, ProcessorOptions options = {});
  ~WeChatGroupProcessor() override;

  // Sender thread, the handlers' workers, then the listener; a failure
  // opening the listen sessions escapes. Blocking waits for stop().
  WeChatGroupProcessor& start(bool block = false);
  // Listener, handlers, then the sender (which first executes what is
  // still queued; waited for up to 5 s).
  void stop() override;
  bool is_running() const;

  const std::vector<std::string>& groups() const { return groups_; }
  // The action emitter's work: append to the action queue (any thread).
  void emit(ActionPtr action);

  // The listener's callback: echo check, then every handler in order.
  void _dispatch_message(const MessageEvent& event);
  // False when the action did not go through (a failed send, an unknown
  // type).
  bool _execute_action(const ActionPtr& action);

 private:
  void _send_loop();
  bool _execute_reply(const class ReplyAction& action);
  bool _execute_forward(const class ForwardAction& action);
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
  BlockingQueue<ActionPtr> actions_;
  StopEvent stop_;
  std::atomic<bool> started_{false};
  BackgroundThread sender_;
};

}  // namespace vexel
