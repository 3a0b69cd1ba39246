#include "vexel/features/messaging/callback_handler.h"

#include <exception>

#include "common/text.h"
#include "vexel/utils/logger.h"

namespace vexel {

namespace {

const Logger& logger() { return get_logger("vexel.features.messaging.callback_handler"); }

constexpr double JOB_WAIT_SECONDS = 0.2;
constexpr double WORKER_JOIN_SECONDS = 5.0;

}  // namespace

CallbackHandler::CallbackHandler(MessageCallback callback, bool auto_reply, bool reply_on_at)
    : callback_(std::move(callback)), auto_reply_(auto_reply), reply_on_at_(reply_on_at) {}

Actions CallbackHandler::_build_actions(const MessageEvent& event, const CallbackResult& result) const {
  if (const auto* action = std::get_if<ActionPtr>(&result)) return {*action};
  if (const auto* list = std::get_if<std::vector<CallbackListEntry>>(&result)) {
    Actions actions;
    for (const auto& entry : *list)
      if (const auto* a = std::get_if<ActionPtr>(&entry)) actions.push_back(*a);
    return actions;
  }
  if (!auto_reply_) return {};
  const auto* raw = std::get_if<std::string>(&result);
  const std::string reply = raw ? text::trim(*raw) : std::string();
  if (reply.empty()) return {};
  if (reply_on_at_ && !event.is_at_me) return {};
  return {make_action<ReplyAction>(event.group, reply)};
}

Actions CallbackHandler::handle(const MessageEvent& event) {
  return _build_actions(event, callback_.invoke(event));
}

AsyncCallbackHandler::AsyncCallbackHandler(MessageCallback callback, bool auto_reply, bool reply_on_at,
                                           std::size_t queue_size)
    : CallbackHandler(std::move(callback), auto_reply, reply_on_at), jobs_(queue_size) {}

AsyncCallbackHandler::~AsyncCallbackHandler() { stop(); }

void AsyncCallbackHandler::set_action_emitter(ActionEmitter emit) {
  {
    std::lock_guard lock(emitter_mutex_);
    emit_ = std::move(emit);
  }
  if (!worker_.is_alive()) {
    stop_.clear();
    worker_.start([this] { _run_worker(); });
  }
}

Actions AsyncCallbackHandler::handle(const MessageEvent& event) {
  if (!jobs_.try_push(event)) logger().warning("异步回调队列已满，丢弃消息: " + event.group);
  return {};
}

void AsyncCallbackHandler::stop() {
  stop_.set();
  jobs_.try_push(std::nullopt);  // wakes the worker; nothing when full
  if (worker_.is_alive()) worker_.join_for(WORKER_JOIN_SECONDS);
}

void AsyncCallbackHandler::_run_worker() {
  while (!stop_.is_set()) {
    auto job = jobs_.pop_for(JOB_WAIT_SECONDS);
    if (!job || !*job) continue;
    const MessageEvent& event = **job;
    try {
      const Actions actions = _normalize_actions(_build_actions(event, callback_.invoke(event)));
      ActionEmitter emit;
      {
        std::lock_guard lock(emitter_mutex_);
        emit = emit_;
      }
      if (emit)
        for (const auto& action : actions) emit(action);
    } catch (const std::exception& e) {
      logger().error("异步消息处理失败: " + event.group + ": " + e.what());
    }
  }
}

}  // namespace vexel
