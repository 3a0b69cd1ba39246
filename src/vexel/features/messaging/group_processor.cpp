#include "vexel/features/messaging/group_processor.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "vexel/features/messaging/group_names.h"
#include "vexel/utils/logger.h"

namespace vexel {

namespace {

const Logger& logger() { return get_logger("vexel.features.messaging.group_processor"); }

constexpr double ACTION_WAIT_SECONDS = 0.2;
constexpr double SENDER_JOIN_SECONDS = 5.0;
constexpr double BLOCKING_STEP_SECONDS = 1.0;

}  // namespace

WeChatGroupProcessor::WeChatGroupProcessor(WeChatClient& client, std::vector<std::string> groups,
                                           std::vector<std::shared_ptr<MessageHandler>> handlers,
                                           ListenerFactory make_listener, bool ignore_client_sent,
                                           ProcessorOptions options)
    : client_(client),
      groups_(unique_group_names(groups)),
      handlers_(std::move(handlers)),
      make_listener_(std::move(make_listener)),
      ignore_client_sent_(ignore_client_sent),
      options_(std::move(options)) {
  if (groups_.empty()) throw std::invalid_argument("至少需要一个监听群聊");
  if (handlers_.empty()) throw std::invalid_argument("至少需要一个消息处理器");
}

WeChatGroupProcessor::~WeChatGroupProcessor() {
  // The threads use this object; a processor never stopped stops here.
  if (started_) stop();
}

void WeChatGroupProcessor::emit(ActionPtr action) { actions_.try_push(std::move(action)); }

WeChatGroupProcessor& WeChatGroupProcessor::start(bool block) {
  started_ = true;
  stop_.clear();
  if (!sender_.is_alive()) sender_.start([this] { _send_loop(); });
  for (auto& handler : handlers_) handler->set_action_emitter([this](ActionPtr action) { emit(std::move(action)); });

  ListenerOptions options;
  options.client = &client_;
  options.groups = groups_;
  options.on_message = [this](const MessageEvent& event) -> std::optional<std::string> {
    _dispatch_message(event);
    return std::nullopt;
  };
  // The listener only reads the missing nicknames for this; it never
  // replies itself.
  options.auto_reply = false;
  options.ignore_client_sent = ignore_client_sent_;
  options.reply_on_at = std::any_of(handlers_.begin(), handlers_.end(),
                                    [](const auto& h) { return h->requires_group_nickname(); });
  options.group_nicknames = options_.group_nicknames;
  options.tick = options_.tick;
  options.batch_size = options_.batch_size;
  options.tail_size = options_.tail_size;
  std::shared_ptr<MessageListener> created = make_listener_(std::move(options));
  {
    std::lock_guard lock(listener_mutex_);
    listener_ = created;
  }
  created->start();

  if (block) {
    while (!stop_.is_set()) platform::clock().sleep(BLOCKING_STEP_SECONDS);
    stop();
  }
  return *this;
}

void WeChatGroupProcessor::stop() {
  started_ = false;
  stop_.set();
  if (auto current = listener()) current->stop();
  for (auto& handler : handlers_) handler->stop();
  if (sender_.is_alive()) sender_.join_for(SENDER_JOIN_SECONDS);
}

std::shared_ptr<MessageListener> WeChatGroupProcessor::listener() const {
  std::lock_guard lock(listener_mutex_);
  return listener_;
}

bool WeChatGroupProcessor::is_running() const {
  auto current = listener();
  return current && current->is_running();
}

void WeChatGroupProcessor::_dispatch_message(const MessageEvent& event) {
  if (ignore_client_sent_ && client_.outgoing_registry().should_ignore(event.group, event.content)) return;
  for (auto& handler : handlers_) {
    try {
      for (auto& action : _normalize_actions(handler->handle(event))) emit(std::move(action));
    } catch (const std::exception& e) {
      logger().error("消息处理器执行失败: " + event.group + ": " + e.what());
    }
  }
}

void WeChatGroupProcessor::_send_loop() {
  while (!(stop_.is_set() && actions_.empty())) {
    auto action = actions_.pop_for(ACTION_WAIT_SECONDS);
    if (!action || !*action) continue;
    bool ok = false;
    std::string error;
    try {
      ok = _execute_action(*action);
    } catch (const std::exception& e) {
      error = e.what();
      logger().error("消息动作执行失败: " + error);
    }
    if (options_.on_action_done) options_.on_action_done(**action, ok, error);
  }
}

bool WeChatGroupProcessor::_execute_action(const ActionPtr& action) {
  if (const auto* reply = dynamic_cast<const ReplyAction*>(action.get())) return _execute_reply(*reply);
  if (const auto* forward = dynamic_cast<const ForwardAction*>(action.get())) return _execute_forward(*forward);
  logger().warning("忽略未知动作类型: " + action->type_name());
  return false;
}

bool WeChatGroupProcessor::_execute_reply(const ReplyAction& action) {
  auto current = listener();
  if (!current) return false;
  const std::string text = text::trim(action.content);
  if (text.empty()) return false;
  return current->reply(action.group, text);
}

bool WeChatGroupProcessor::is_listened(const std::string& group) const {
  return std::find(groups_.begin(), groups_.end(), group) != groups_.end();
}

void WeChatGroupProcessor::_record_group_send(const std::string& target_name, const std::string& target_type,
                                              const std::string& content) {
  // Recorded whatever ignore_client_sent says: the echo of a forward into a
  // listened group is never a new message of that group.
  if (!listener() || target_type != TARGET_GROUP || !is_listened(target_name)) return;
  client_.outgoing_registry().record(target_name, content);
}

bool WeChatGroupProcessor::_execute_forward(const ForwardAction& action) {
  const std::string text = text::trim(action.content);
  if (text.empty()) return false;
  _record_group_send(action.target_name, action.target_type, action.content);
  const std::string route = "[" + action.source_group + " -> " + action.target_name + "] ";
  const bool sent = client_.chat_window().send_to(action.target_name, text, action.target_type);
  if (sent)
    logger().info(route + "已转发");
  else
    logger().warning(route + "转发失败");
  return sent;
}

}  // namespace vexel
