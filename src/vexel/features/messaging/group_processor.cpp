#include "vexel/features/messaging/group_processor.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "vexel/features/messaging/group_names.h"
#include "vexel/features/messaging/interrupts.h"
#include "vexel/utils/logger.h"

namespace vexel {

namespace {

const Logger& logger() { return get_logger("vexel.features.messaging.group_processor"); }

constexpr double ACTION_WAIT_SECONDS = 0.2;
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
  // The threads use this object.
  if (started_) stop();
  join();
}

void WeChatGroupProcessor::push(ActionQueue& queue, ActionPtr action) {
  if (!queue.try_push(action)) logger().warning("处理器已停止，丢弃动作: " + action->type_name());
}

void WeChatGroupProcessor::emit(ActionPtr action) {
  if (action) push(*actions_, std::move(action));
}

WeChatGroupProcessor& WeChatGroupProcessor::start(bool block) {
  started_ = true;
  stop_.clear();
  actions_->open();
  if (!sender_.is_alive()) sender_.start([this] { _send_loop(); });
  for (auto& handler : handlers_)
    handler->set_action_emitter([queue = actions_](ActionPtr action) {
      if (action) push(*queue, std::move(action));
    });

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
  options.on_problem = options_.on_problem;
  std::shared_ptr<MessageListener> created = make_listener_(std::move(options));
  {
    std::lock_guard lock(listener_mutex_);
    listener_ = created;
  }
  created->start();

  if (block) {
    catch_interrupts_for_blocking_start();
    while (!stop_.is_set() && !interrupt_requested()) platform::clock().sleep(BLOCKING_STEP_SECONDS);
    stop();
  }
  return *this;
}

void WeChatGroupProcessor::stop() { stop_within(STOP_SECONDS); }

bool WeChatGroupProcessor::stop_within(double seconds) {
  const WaitDeadline deadline(seconds);
  started_ = false;
  // Closing first: the sender can only be in the action it already took.
  if (const std::size_t dropped = actions_->close())
    logger().warning("停止时丢弃 " + std::to_string(dropped) + " 个未执行的动作");
  stop_.set();
  bool ended = true;
  if (auto current = listener()) ended = current->stop_within(deadline.remaining()) && ended;
  for (auto& handler : handlers_) handler->stop();
  if (!sender_.join_for(deadline.remaining())) {
    logger().warning("停止等待超时: 仍有动作在执行");
    ended = false;
  }
  return ended;
}

void WeChatGroupProcessor::join() {
  if (auto current = listener()) current->join();
  sender_.join();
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
  while (!actions_->is_closed()) {
    auto action = actions_->pop_for(ACTION_WAIT_SECONDS);
    if (!action || !*action) continue;
    ActionResult result = ActionResult::failed;
    std::string error;
    try {
      result = _execute_action(*action);
    } catch (const std::exception& e) {
      error = e.what();
      logger().error("消息动作执行失败: " + error);
    }
    if (options_.on_action_done) options_.on_action_done(**action, result, error);
  }
}

ActionResult WeChatGroupProcessor::_execute_action(const ActionPtr& action) {
  if (const auto* reply = dynamic_cast<const ReplyAction*>(action.get())) return _execute_reply(*reply);
  if (const auto* forward = dynamic_cast<const ForwardAction*>(action.get())) return _execute_forward(*forward);
  logger().warning("忽略未知动作类型: " + action->type_name());
  return ActionResult::failed;
}

ActionResult WeChatGroupProcessor::_execute_reply(const ReplyAction& action) {
  auto current = listener();
  if (!current) return ActionResult::failed;
  const std::string text = text::trim(action.content);
  if (text.empty()) return ActionResult::failed;
  return current->reply(action.group, text) ? ActionResult::done : ActionResult::failed;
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

ActionResult WeChatGroupProcessor::_execute_forward(const ForwardAction& action) {
  const std::string text = text::trim(action.content);
  if (text.empty()) return ActionResult::failed;
  _record_group_send(action.target_name, action.target_type, action.content);
  const std::string route = "[" + action.source_group + " -> " + action.target_name + "] ";
  switch (client_.chat_window().send_to_outcome(action.target_name, text, action.target_type)) {
    case SendOutcome::sent:
      logger().info(route + "已转发");
      return ActionResult::done;
    case SendOutcome::skipped_repeat:
      logger().warning(route + "刚转发过相同内容，本次未转发");
      return ActionResult::skipped_repeat;
    case SendOutcome::failed:
      break;
  }
  logger().warning(route + "转发失败");
  return ActionResult::failed;
}

}  // namespace vexel
