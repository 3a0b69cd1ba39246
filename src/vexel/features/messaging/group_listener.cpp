#include "vexel/features/messaging/group_listener.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "vexel/client.h"
#include "vexel/features/messaging/group_names.h"
#include "vexel/features/messaging/interrupts.h"
#include "vexel/utils/logger.h"

namespace vexel {
namespace {

const Logger& logger() { return get_logger("vexel.features.messaging.group_listener"); }

constexpr double REPLY_WAIT_SECONDS = 0.2;
constexpr double FOREVER_STEP_SECONDS = 1.0;

std::string joined(const std::vector<std::string>& names, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? separator : "") + names[i];
  return out;
}

// The schedule runs on the monotonic clock: a wall clock set back would
// hold every group's next poll back by as much.
double now() { return platform::clock().monotonic(); }

bool window_exists(platform::WindowHandle hwnd) {
  try {
    return platform::desktop().is_window(hwnd);
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace

WeChatGroupListener::WeChatGroupListener(ListenerOptions options)
    : client_(options.client),
      groups_(unique_group_names(options.groups)),
      on_message_(std::move(options.on_message)),
      auto_reply_(options.auto_reply),
      ignore_client_sent_(options.ignore_client_sent),
      reply_on_at_(options.reply_on_at),
      group_nicknames_(std::move(options.group_nicknames)),
      tick_(options.tick),
      batch_size_(options.batch_size),
      tail_size_(options.tail_size),
      on_problem_(std::move(options.on_problem)) {
  if (!client_) own_registry_ = std::make_unique<OutgoingMessageRegistry>(options.outgoing_ttl);
}

WeChatGroupListener::~WeChatGroupListener() {
  // The threads use this object.
  stop();
  join();
}

OutgoingMessageRegistry& WeChatGroupListener::registry() {
  return own_registry_ ? *own_registry_ : client_->outgoing_registry();
}

_ListenSession* WeChatGroupListener::find_session(const std::string& group) {
  for (auto& s : sessions_)
    if (s->group == group) return s.get();
  return nullptr;
}

const _ListenSession* WeChatGroupListener::session(const std::string& group) const {
  return const_cast<WeChatGroupListener*>(this)->find_session(group);
}

// --- Lifecycle ---

WeChatGroupListener& WeChatGroupListener::start(bool block) {
  _open_sessions();
  stop_.clear();
  replies_.open();
  // On Windows every thread that uses UI Automation joins the process's
  // multithreaded COM apartment before its first call (the native backend
  // does it when the thread first reaches it): the sender clicks and pastes
  // in the separate windows while the polling thread reads the lists.
  if (!sender_.is_alive()) sender_.start([this] { _send_loop(); });
  if (block) {
    catch_interrupts_for_blocking_start();
    end_on_interrupt_ = true;
    _run_loop();
    end_on_interrupt_ = false;
    stop();
  } else {
    poller_.start([this] { _run_loop(); });
  }
  return *this;
}

bool WeChatGroupListener::stop_within(double seconds) {
  const WaitDeadline deadline(seconds);
  stop_.set();
  if (const std::size_t dropped = replies_.close())
    logger().warning("停止时丢弃 " + std::to_string(dropped) + " 条未发送的回复");
  const bool poller_ended = poller_.is_current() || poller_.join_for(deadline.remaining());
  const bool sender_ended = sender_.is_current() || sender_.join_for(deadline.remaining());
  return poller_ended && sender_ended;
}

void WeChatGroupListener::join() {
  poller_.join();
  sender_.join();
}

bool WeChatGroupListener::is_running() const { return poller_.is_alive(); }

void WeChatGroupListener::run_forever() {
  if (!is_running()) start(true);
  while (!stop_.is_set()) {
    if (interrupt_requested()) {
      stop();
      return;
    }
    platform::clock().sleep(FOREVER_STEP_SECONDS);
  }
}

// --- Opening the listen sessions ---

bool WeChatGroupListener::_read_group_nickname(const std::string& group) {
  std::optional<std::string> nickname;
  try {
    nickname = client_->group_manager().get_group_nickname(group);
  } catch (const std::exception& e) {
    logger().warning("读取群昵称失败: " + group + ": " + e.what());
    return false;
  }
  if (nickname && !nickname->empty()) {
    group_nicknames_[group] = *nickname;
  } else {
    logger().warning("未读取到群昵称，无法精确判断是否 @ 我: " + group);
  }
  return true;
}

void WeChatGroupListener::_open_sessions() {
  for (const auto& group : groups_) {
    if (find_session(group)) continue;
    bool chat_open = false;
    if (reply_on_at_ && client_ && group_nicknames_.count(group) == 0) chat_open = _read_group_nickname(group);
    const platform::WindowHandle hwnd = _ensure_subwindow(group, chat_open);
    const uia::Element root = uia::from_handle(hwnd);
    const uia::Element list = _find_message_list(root);
    if (!list) throw std::runtime_error("未找到群聊消息列表: " + group);

    auto session = std::make_unique<_ListenSession>();
    session->group = group;
    session->hwnd = hwnd;
    session->root = root;
    session->msg_list = list;
    // Nothing visible now is ever reported.
    std::vector<std::string> keys;
    for (const auto& item : _read_visible_items(list)) keys.push_back(item.key());
    for (const auto& key : keys) session->seen.insert(key);
    session->seen.end_read(keys);
    session->last_message_at = session->next_scan_at = now();
    sessions_.push_back(std::move(session));
  }
}

// --- Polling ---

void WeChatGroupListener::_run_loop() {
  logger().info("开始监听群聊: " + joined(groups_, ", "));
  while (!stop_.is_set() && !(end_on_interrupt_ && interrupt_requested())) {
    _run_pass();
    platform::clock().sleep(tick_);
  }
  logger().info("群聊监听已停止");
}

void WeChatGroupListener::_run_pass() {
  for (_ListenSession* session : _due_sessions(now())) _poll_session(*session);
}

std::vector<_ListenSession*> WeChatGroupListener::_due_sessions(double at) {
  std::vector<_ListenSession*> due;
  for (auto& s : sessions_)
    if (!s->closed && s->next_scan_at <= at) due.push_back(s.get());
  std::stable_sort(due.begin(), due.end(),
                   [](const _ListenSession* a, const _ListenSession* b) { return a->next_scan_at < b->next_scan_at; });
  // A batch size of 0 or less would never poll anything: it means no limit.
  if (batch_size_ > 0 && due.size() > static_cast<std::size_t>(batch_size_)) due.resize(batch_size_);
  return due;
}

void WeChatGroupListener::_poll_session(_ListenSession& session) {
  ++session.scan_count;
  std::vector<_VisibleItem> items;
  try {
    items = _read_list_items(session.msg_list);
  } catch (const std::exception& e) {
    if (dynamic_cast<const uia::ElementNotAvailable*>(&e) && !window_exists(session.hwnd)) {
      // Nothing more can come from it: the group goes quiet.
      session.closed = true;
      report_problem("closed\x1f" + session.group, "群聊窗口已关闭，不再监听: " + session.group);
      return;
    }
    // The session stays due and is read again at the next pass.
    ++session.fail_count;
    report_problem("read\x1f" + session.group, "读取群聊消息失败: " + session.group + ": " + e.what());
    return;
  }
  std::vector<std::string> keys;
  keys.reserve(items.size());
  for (const auto& item : items) keys.push_back(item.key());
  const std::size_t first =
      tail_size_ > 0 && items.size() > static_cast<std::size_t>(tail_size_) ? items.size() - tail_size_ : 0;

  int added = 0;
  for (std::size_t i = first; i < items.size(); ++i) {
    if (session.seen.contains(keys[i])) continue;
    session.seen.insert(keys[i]);
    const _VisibleItem& item = items[i];
    if (item.kind != "message") continue;
    if (ignore_client_sent_ && registry().should_ignore(session.group, item.name)) continue;
    ++added;
    ++session.new_count;
    _handle_message(session, item);
  }
  session.seen.end_read(keys);
  _update_next_scan(session, added);
}

void WeChatGroupListener::_update_next_scan(_ListenSession& session, int added) {
  const double at = now();
  if (added > 0) {
    session.last_message_at = at;
    session.interval = BUSY_INTERVAL;
  } else {
    const double idle = at - session.last_message_at;
    session.interval = idle >= IDLE_AFTER ? IDLE_INTERVAL : idle >= QUIET_AFTER ? QUIET_INTERVAL : BUSY_INTERVAL;
  }
  session.next_scan_at = at + session.interval;
}

bool WeChatGroupListener::_is_at_me(const std::string& group, const std::string& content) const {
  auto it = group_nicknames_.find(group);
  if (it == group_nicknames_.end() || it->second.empty()) return false;
  // WeChat follows a mention with U+2005; the substring test covers it.
  return text::contains(content, "@" + it->second);
}

void WeChatGroupListener::_handle_message(_ListenSession& session, const _VisibleItem& item) {
  MessageEvent event;
  event.group = session.group;
  event.content = item.name;
  event.timestamp = platform::clock().wall();
  if (auto it = group_nicknames_.find(session.group); it != group_nicknames_.end()) event.group_nickname = it->second;
  event.is_at_me = _is_at_me(session.group, item.name);
  event.raw = item.element;

  std::optional<std::string> answer;
  try {
    if (on_message_) answer = on_message_(event);
  } catch (const std::exception& e) {
    logger().error("消息回调执行失败: " + session.group + ": " + e.what());
    return;
  }
  if (auto_reply_ && answer && !text::trim(*answer).empty() && _should_send_reply(event))
    enqueue_reply(session.group, *answer);
}

// --- Replies ---

void WeChatGroupListener::enqueue_reply(const std::string& group, const std::string& content) {
  std::string text = text::trim(content);
  if (text.empty()) return;
  if (!replies_.try_push({group, std::move(text)})) logger().warning("监听已停止，丢弃回复: " + group);
}

void WeChatGroupListener::report_problem(const std::string& key, const std::string& message) {
  const auto repeats = problems_.pass(key);
  if (!repeats) return;
  const std::string line = ReportThrottle::with_repeats(message, *repeats);
  logger().warning(line);
  if (!on_problem_) return;
  try {
    on_problem_(line);
  } catch (const std::exception& e) {
    logger().error(std::string("问题回调执行失败: ") + e.what());
  }
}

bool WeChatGroupListener::reply(const std::string& group, const std::string& content) {
  _ListenSession* session = find_session(group);
  if (!session) throw std::invalid_argument("未监听群聊: " + group);
  if (ignore_client_sent_) registry().record(group, content);
  return _send_in_subwindow(*session, content);
}

void WeChatGroupListener::_send_loop() {
  while (!stop_.is_set()) {
    auto task = replies_.pop_for(REPLY_WAIT_SECONDS);
    if (!task) continue;
    try {
      if (!reply(task->group, task->content))
        report_problem("reply\x1f" + task->group, "发送群聊回复失败: " + task->group);
    } catch (const std::exception& e) {
      logger().error("发送队列回复失败: " + task->group + ": " + e.what());
      report_problem("reply\x1f" + task->group, "发送群聊回复失败: " + task->group + ": " + e.what());
    }
  }
}

bool WeChatGroupListener::_send_in_subwindow(_ListenSession& session, const std::string& text) {
  const uia::Element input = _find_chat_input(session.root);
  if (!input) {
    logger().error("未找到聊天输入框: " + session.group);
    return false;
  }
  // Another window over this one would take the click and the paste (the
  // next group's window, the main window): bring this one to the front.
  try {
    session.root.activate(0.1);
  } catch (const std::exception&) {
  }
  return ChatWindow::send_text_via_input(input, text, "写入回复到剪贴板失败", "发送群聊回复失败: " + session.group,
                                         &logger());
}

std::unique_ptr<MessageListener> make_group_listener(ListenerOptions options) {
  return std::make_unique<WeChatGroupListener>(std::move(options));
}

}  // namespace vexel
