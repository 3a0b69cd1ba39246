#pragma once
// What the processor needs from a group listener, and how it makes one.
// The listener watches the groups in their own windows, calls `on_message`
// for every new message on its polling thread and sends replies into a
// group's window.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexel/features/messaging/message_event.h"

namespace vexel {

class WeChatClient;

struct ListenerOptions {
  WeChatClient* client = nullptr;
  std::vector<std::string> groups;
  // The reply text, or nothing.
  std::function<std::optional<std::string>(const MessageEvent&)> on_message;
  bool auto_reply = true;
  bool ignore_client_sent = true;
  bool reply_on_at = false;
  std::map<std::string, std::string> group_nicknames;
  // Record lifetime of a registry of the listener's own (only without a
  // client, which shares its registry).
  double outgoing_ttl = 60.0;
  double tick = 0.1;
  int batch_size = 8;
  int tail_size = 8;
  // Told of lasting troubles (a group window that closed, a message list
  // that cannot be read, a queued reply that could not be sent), at most
  // once a minute each; the log gets the same lines.
  std::function<void(const std::string& message)> on_problem;
};

class MessageListener {
 public:
  virtual ~MessageListener() = default;
  // Opens the listen sessions in the calling thread (their failure
  // escapes), then polls on a background thread.
  virtual void start() = 0;
  // Nothing new starts (queued replies are dropped); waits up to `seconds`
  // of real time for the threads, the reply in progress included. True
  // when they ended.
  virtual bool stop_within(double seconds) = 0;
  // Waits, without a limit, until the threads have ended.
  virtual void join() = 0;
  virtual bool is_running() const = 0;
  // Sends at once in the group's window; std::invalid_argument
  // "未监听群聊: {group}" for a group without a listen session.
  virtual bool reply(const std::string& group, const std::string& content) = 0;
};

using ListenerFactory = std::function<std::unique_ptr<MessageListener>(ListenerOptions)>;

}  // namespace vexel
