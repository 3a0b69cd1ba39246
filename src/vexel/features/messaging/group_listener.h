#pragma once
// Watches groups for new messages, each in its own separate chat window.
// The message list of every window is found once and kept; one polling
// thread reads the tails of the lists in small time slices (at most
// `batch_size` due groups per pass, each group polled every 0.3 s while it
// is busy, slowing to 1 s and 3 s when quiet) and reports every new
// message to the callback. Replies are queued and pasted into the group's
// window by one sender thread, so replies to several groups never fight
// over focus or the clipboard.
//
// The accessibility tree shows neither sender nor direction, so messages
// the operator types by hand are reported like any other; echoes of texts
// the library itself sent (recorded in the client's outgoing registry) are
// not.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_types.h"
#include "platform/uia.h"
#include "vexel/core/landmarks.h"
#include "vexel/features/messaging/message_listener.h"
#include "vexel/features/messaging/seen_items.h"
#include "vexel/outgoing_message_registry.h"
#include "vexel/utils/background_thread.h"
#include "vexel/utils/blocking_queue.h"
#include "vexel/utils/report_throttle.h"
#include "vexel/utils/stop_event.h"

namespace vexel {

class Logger;

inline constexpr std::string_view MESSAGE_CLASSES[] = {landmarks::TEXT_MESSAGE.value(),
                                                      landmarks::BUBBLE_MESSAGE.value()};
inline constexpr std::string_view TIME_CLASS = landmarks::TIME_OR_NOTICE.value();

// One readable child of a message list.
struct _VisibleItem {
  std::string kind;  // "message" or "time/system"
  std::string name;  // trimmed Name
  std::string class_name;
  std::vector<int> runtime_id;  // empty when unreadable
  uia::Element element;
  // (RuntimeId, ClassName, Name) as one text: equal keys, same item.
  std::string key() const;
};

struct _ListenSession {
  std::string group;
  platform::WindowHandle hwnd = 0;
  uia::Element root;
  uia::Element msg_list;
  SeenItems seen;
  long long new_count = 0;
  long long scan_count = 0;
  long long fail_count = 0;
  // Monotonic seconds.
  double last_message_at = 0;
  double next_scan_at = 0;
  double interval = 0.3;
  // The window was closed: nothing more comes, the group is not polled.
  bool closed = false;
};

struct _ReplyTask {
  std::string group;
  std::string content;
};

class WeChatGroupListener : public MessageListener {
 public:
  static constexpr double BUSY_INTERVAL = 0.3;
  static constexpr double QUIET_INTERVAL = 1.0;
  static constexpr double IDLE_INTERVAL = 3.0;
  static constexpr double QUIET_AFTER = 30.0;
  static constexpr double IDLE_AFTER = 120.0;
  // stop() waits this long in all.
  static constexpr double STOP_SECONDS = 5.0;

  // Touches no window. Without a client the listener keeps a registry of
  // its own (records living `outgoing_ttl` seconds).
  explicit WeChatGroupListener(ListenerOptions options);
  // Stops, then waits for the reply in progress however long it takes.
  ~WeChatGroupListener() override;

  // Opens the missing listen sessions in the calling thread (their errors
  // escape before any thread starts), starts the sender thread, then polls
  // on a background thread, or in the calling thread when `block` (until
  // stopped or interrupted by Ctrl+C, then it stops).
  WeChatGroupListener& start(bool block);
  void start() override { start(false); }
  // stop_within(STOP_SECONDS).
  void stop() { stop_within(STOP_SECONDS); }
  // The poll in progress and the reply in progress finish; queued replies
  // are dropped (and counted in the log). Never waits for the calling
  // thread.
  bool stop_within(double seconds) override;
  void join() override;
  bool is_running() const override;
  // Polls until stopped or interrupted (Ctrl+C).
  void run_forever();
  // Sends at once in the group's window; std::invalid_argument
  // "未监听群聊: {group}" for a group without a listen session.
  bool reply(const std::string& group, const std::string& content) override;
  // Queues the trimmed text for the sender thread; blank texts are dropped.
  void enqueue_reply(const std::string& group, const std::string& content);

  const std::vector<std::string>& groups() const { return groups_; }
  std::size_t queued_replies() const { return replies_.size(); }
  // The listen session of a group; null when it has none.
  const _ListenSession* session(const std::string& group) const;

  // --- Steps of the listener, public for tests and benchmarks ---
  void _open_sessions();
  // One scheduling pass: polls the due sessions, at most `batch_size`.
  void _run_pass();
  std::vector<_ListenSession*> _due_sessions(double now);
  void _poll_session(_ListenSession& session);
  void _update_next_scan(_ListenSession& session, int added);
  bool _is_at_me(const std::string& group, const std::string& content) const;

  // --- The windows (listener_windows.cpp) ---
  // The one read of a message list per poll: its readable children, in
  // order; none once the list has gone (its window closed). Throws
  // uia::Error when the list cannot be read.
  static std::vector<_VisibleItem> _read_visible_items(const uia::Element& list);
  // The same, but a list that has gone (or cannot be reached at all)
  // throws uia::ElementNotAvailable.
  static std::vector<_VisibleItem> _read_list_items(const uia::Element& list);
  static uia::Element _find_message_list(const uia::Element& root);
  static uia::Element _find_chat_input(const uia::Element& root);
  static uia::Element _find_session_list(const uia::Element& root);
  static uia::Element _find_session_item(const uia::Element& root, const std::string& group);
  static bool _double_click_control(const uia::Element& element);
  // Visible top-level windows of WeChat's processes: (handle, title, class).
  struct WindowInfo {
    platform::WindowHandle hwnd;
    std::string title;
    std::string class_name;
  };
  static std::vector<WindowInfo> _find_wechat_windows();
  static std::optional<platform::WindowHandle> _find_window_by_title(const std::string& keyword,
                                                                     platform::WindowHandle excluded);
  platform::WindowHandle _ensure_subwindow(const std::string& group, bool chat_already_open);

 private:
  bool _read_group_nickname(const std::string& group);
  void _open_chat_in_main_window(const std::string& group);
  void _run_loop();
  void _handle_message(_ListenSession& session, const _VisibleItem& item);
  bool _should_send_reply(const MessageEvent& event) const { return !reply_on_at_ || event.is_at_me; }
  void _send_loop();
  bool _send_in_subwindow(_ListenSession& session, const std::string& text);
  // Logs a lasting trouble as a warning and tells on_problem, at most once
  // a minute for each key.
  void report_problem(const std::string& key, const std::string& message);
  OutgoingMessageRegistry& registry();
  _ListenSession* find_session(const std::string& group);

  WeChatClient* client_;
  std::vector<std::string> groups_;
  std::function<std::optional<std::string>(const MessageEvent&)> on_message_;
  bool auto_reply_;
  bool ignore_client_sent_;
  bool reply_on_at_;
  std::map<std::string, std::string> group_nicknames_;
  double tick_;
  int batch_size_;
  int tail_size_;
  std::unique_ptr<OutgoingMessageRegistry> own_registry_;
  std::function<void(const std::string&)> on_problem_;
  ReportThrottle problems_;

  // Filled before the threads start, only read afterwards.
  std::vector<std::unique_ptr<_ListenSession>> sessions_;
  BlockingQueue<_ReplyTask> replies_;
  StopEvent stop_;
  bool end_on_interrupt_ = false;
  BackgroundThread poller_;
  BackgroundThread sender_;
};

// The listener process_groups uses.
std::unique_ptr<MessageListener> make_group_listener(ListenerOptions options);

}  // namespace vexel
