#include "vexel/features/messaging/callback_handler.h"

#include <exception>
#include <mutex>

#include "common/text.h"
#include "vexel/utils/blocking_queue.h"
#include "vexel/utils/logger.h"
#include "vexel/utils/stop_event.h"

namespace vexel {

namespace {

const Logger& logger() { return get_logger("vexel.features.messaging.callback_handler"); }

constexpr double JOB_WAIT_SECONDS = 0.2;

}  // namespace

Actions build_callback_actions(const MessageEvent& event, const CallbackResult& result, bool auto_reply,
                               bool reply_on_at) {
  if (const auto* action = std::get_if<ActionPtr>(&result)) return {*action};
  if (const auto* list = std::get_if<std::vector<CallbackListEntry>>(&result)) {
    Actions actions;
    for (const auto& entry : *list)
      if (const auto* a = std::get_if<ActionPtr>(&entry)) actions.push_back(*a);
    return actions;
  }
  if (!auto_reply) return {};
  const auto* raw = std::get_if<std::string>(&result);
  const std::string reply = raw ? text::trim(*raw) : std::string();
  if (reply.empty()) return {};
  if (reply_on_at && !event.is_at_me) return {};
  return {make_action<ReplyAction>(event.group, reply)};
}

CallbackHandler::CallbackHandler(MessageCallback callback, bool auto_reply, bool reply_on_at)
    : callback_(std::move(callback)), auto_reply_(auto_reply), reply_on_at_(reply_on_at) {}

Actions CallbackHandler::handle(const MessageEvent& event) {
  return _build_actions(event, callback_(event, MessageCallback::never_stopped()));
}

struct AsyncCallbackHandler::Worker {
  Worker(MessageCallback callback, bool auto_reply, bool reply_on_at, std::size_t queue_size)
      : callback(std::move(callback)), auto_reply(auto_reply), reply_on_at(reply_on_at), jobs(queue_size) {}

  const MessageCallback callback;
  const bool auto_reply;
  const bool reply_on_at;
  BlockingQueue<MessageEvent> jobs;
  StopEvent stop;
  std::mutex emitter_mutex;
  // Absent once stopped: an answer that comes after that goes nowhere.
  ActionEmitter emit;
};

AsyncCallbackHandler::AsyncCallbackHandler(MessageCallback callback, bool auto_reply, bool reply_on_at,
                                           std::size_t queue_size)
    : CallbackHandler(std::move(callback), auto_reply, reply_on_at),
      queue_size_(queue_size),
      worker_(std::make_shared<Worker>(callback_, auto_reply_, reply_on_at_, queue_size_)) {}

AsyncCallbackHandler::~AsyncCallbackHandler() { stop(); }

std::shared_ptr<AsyncCallbackHandler::Worker> AsyncCallbackHandler::worker() const {
  std::lock_guard lock(worker_mutex_);
  return worker_;
}

void AsyncCallbackHandler::set_action_emitter(ActionEmitter emit) {
  const auto current = worker();
  {
    std::lock_guard lock(current->emitter_mutex);
    current->emit = std::move(emit);
  }
  if (!thread_.is_alive()) {
    current->stop.clear();
    current->jobs.open();
    thread_.start([current] { _run_worker(*current); });
  }
}

Actions AsyncCallbackHandler::handle(const MessageEvent& event) {
  const auto current = worker();
  if (current->jobs.try_push(event)) return {};
  if (current->jobs.is_closed()) {
    logger().warning("异步回调已停止，丢弃消息: " + event.group);
  } else {
    logger().warning("异步回调队列已满，丢弃消息: " + event.group);
    if (on_queue_full_) on_queue_full_(event);
  }
  return {};
}

void AsyncCallbackHandler::stop() {
  const auto current = worker();
  {
    // First, so that no answer comes through once the stop has begun.
    std::lock_guard lock(current->emitter_mutex);
    current->emit = nullptr;
  }
  current->stop.set();
  if (const std::size_t dropped = current->jobs.close())
    logger().warning("异步回调停止，丢弃 " + std::to_string(dropped) + " 条未处理的消息");
  if (thread_.join_for(STOP_WAIT_SECONDS)) return;
  logger().warning("异步回调仍在执行，不再等待，其结果将被丢弃");
  // The worker keeps the state it shares; a later start gets its own.
  thread_.release();
  auto fresh = std::make_shared<Worker>(callback_, auto_reply_, reply_on_at_, queue_size_);
  fresh->jobs.close();
  std::lock_guard lock(worker_mutex_);
  worker_ = std::move(fresh);
}

void AsyncCallbackHandler::_run_worker(Worker& worker) {
  while (!worker.stop.is_set()) {
    auto job = worker.jobs.pop_for(JOB_WAIT_SECONDS);
    if (!job) continue;
    const MessageEvent& event = *job;
    try {
      const Actions actions = _normalize_actions(
          build_callback_actions(event, worker.callback(event, worker.stop), worker.auto_reply, worker.reply_on_at));
      std::lock_guard lock(worker.emitter_mutex);
      if (!worker.emit) {
        if (!actions.empty()) logger().info("已停止，丢弃异步回调的结果: " + event.group);
        continue;
      }
      for (const auto& action : actions) worker.emit(action);
    } catch (const std::exception& e) {
      if (worker.stop.is_set()) {
        logger().info("已停止，中止异步消息处理: " + event.group + ": " + e.what());
      } else {
        logger().error("异步消息处理失败: " + event.group + ": " + e.what());
      }
    }
  }
}

}  // namespace vexel
