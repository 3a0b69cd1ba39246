#pragma once
// The chat page: addresses a contact or group through WeChat's global
// search box, opens its chat from the search popup and sends texts into it
// through the clipboard.
//
// Searching and opening live in chat_window_search.cpp, the sending
// pipeline (validation, de-duplication, attempts with audit records,
// retries and the reconnect fallback) in chat_window_send.cpp, and the
// paste-and-send steps that also serve other windows' inputs in
// chat_input_steps.cpp, file sending in chat_window_files.cpp and history
// reading in chat_window_history.cpp.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uia.h"
#include "vexel/features/base_page.h"
#include "vexel/features/chat/history_collector.h"
#include "vexel/features/chat/recent_sends.h"
#include "vexel/features/chat/search_results.h"
#include "vexel/features/chat/send_request.h"
#include "vexel/utils/logger.h"

namespace vexel {

// Virtual-key code of V, pressed with Ctrl to paste.
inline constexpr std::uint8_t VK_V = 86;

// What became of one send_to.
enum class SendOutcome {
  sent,
  // The same text went to the same target within SEND_DEDUP_WINDOW_SECONDS:
  // not sent again.
  skipped_repeat,
  failed,
};

class ChatWindow : public BasePage {
 public:
  explicit ChatWindow(WeChatWindow& window);

  // --- Search and open ---
  // Types the keyword into the main search box and returns the popup's rows
  // by heading; empty on any UI failure. Leaves the popup open.
  SearchResults search(const std::string& keyword);
  // Searches, clicks the preferred matching row and checks that a chat
  // input appeared; up to SEARCH_RETRY_COUNT attempts. A target that is not
  // found is never retried: it throws TargetNotFoundError when
  // `raise_on_target_not_found`, otherwise answers false.
  bool open_chat(const std::string& target, const std::string& target_type = std::string(TARGET_CONTACT),
                 bool raise_on_target_not_found = false);
  // What the last successful search stored (the same object).
  const SearchResults& last_search_results() const { return _last_search_results; }

  // --- Sending ---
  // Validates, suppresses a repeat within SEND_DEDUP_WINDOW_SECONDS, sends
  // with retries and one attempt after rebuilding the connection, and
  // minimises WeChat on success. Invalid arguments throw
  // std::invalid_argument before any UI work; a failed reconnect's error
  // passes through.
  // A skipped repeat answers true.
  bool send_to(const std::string& target, const std::string& message,
               const std::string& target_type = std::string(TARGET_CONTACT));
  // send_to, telling a skipped repeat from a send.
  SendOutcome send_to_outcome(const std::string& target, const std::string& message,
                              const std::string& target_type = std::string(TARGET_CONTACT));
  // Each target (as passed) -> sent. Stops with the error of the first
  // invalid target.
  std::map<std::string, bool> batch_send(const std::vector<std::string>& targets, const std::string& message,
                                         const std::string& target_type = std::string(TARGET_GROUP));
  // Into the chat open now: no validation, de-duplication, retries or
  // audit. True means Enter was delivered.
  bool send_message(const std::string& message);

  // --- Files and history ---
  // Pastes the files (then the trimmed message, when given) into the chat
  // open now and presses Enter; minimises WeChat. False when there is no
  // input, a path is not a file (logged; the input is not touched) or the
  // clipboard fails. A message that is blank throws std::invalid_argument
  // before anything is touched.
  bool send_file(const std::vector<std::string>& file_paths, const std::optional<std::string>& message = std::nullopt);
  bool send_file(const std::string& file_path, const std::optional<std::string>& message = std::nullopt);
  // The checks of send_file first (nothing is opened when they fail), then
  // open_chat (false for a target that is not found), then send_file.
  bool send_file_to(const std::string& target, const std::vector<std::string>& file_paths,
                    const std::string& target_type = std::string(TARGET_CONTACT),
                    const std::optional<std::string>& message = std::nullopt);
  bool send_file_to(const std::string& target, const std::string& file_path,
                    const std::string& target_type = std::string(TARGET_CONTACT),
                    const std::optional<std::string>& message = std::nullopt);
  // The chat's text, link and system items within `since` ("today",
  // "yesterday", "week", "all"; anything else reads as "today"), oldest
  // first, each with the date label above it. Stops at a too-old label,
  // once `max_count` is reached after a whole page, or at the top; empty
  // when the chat or its message list cannot be opened. Leaves the chat
  // open where reading stopped.
  std::vector<HistoryEntry> get_chat_history(const std::string& target,
                                             const std::string& target_type = std::string(TARGET_CONTACT),
                                             const std::string& since = "today", int max_count = 500);

  // --- Paste and send steps (also for other windows' inputs) ---
  // `logger` replaces the chat page's logger for their lines.
  // Focuses and empties the edit; empty when there is none or that fails.
  static uia::Element prepare_input_for_paste(const uia::Element& edit, const Logger* logger = nullptr);
  // The text on the clipboard, then Ctrl+V as raw key events into whatever
  // has the focus.
  static bool paste_text_into_focused_input(const std::string& text,
                                            const std::string& log_error = "写入消息到剪贴板失败",
                                            const Logger* logger = nullptr);
  // Prepare, paste, Enter (Ctrl+Enter when Enter cannot be typed).
  static bool send_text_via_input(const uia::Element& edit, const std::string& text,
                                  const std::string& clipboard_error = "写入消息到剪贴板失败",
                                  const std::string& send_error = "发送消息失败", const Logger* logger = nullptr);
  // One Ctrl+key press by raw key events.
  static void _send_ctrl_hotkey_static(std::uint8_t key);
  void _send_ctrl_hotkey(std::uint8_t key) { _send_ctrl_hotkey_static(key); }

  // --- Internal operations other pages rely on ---
  uia::Element _get_search_edit(int retries = -1);
  bool _input_search(const std::string& keyword);
  void _clear_search();
  uia::Element _get_search_popup();
  SearchResults _parse_search_results(const std::vector<uia::Element>& items) const;
  const SearchResult* _find_target_result(const SearchResults& results, std::string_view target,
                                          std::string_view target_type) const;
  bool _open_chat_once(const std::string& target, const std::string& target_type);
  uia::Element _get_chat_input();
  double _sleep_with_jitter(double minimum, double maximum);
  uia::Element _prepare_chat_input_for_paste();
  bool _paste_text_into_chat_input(const std::string& text);

  // History internals.
  uia::Element _get_chat_message_list();
  static platform::Point _get_message_list_center(const uia::Element& list);
  static std::vector<VisibleChatItem> _read_visible_chat_items(const uia::Element& list);
  // Wheel steps at a screen point; a positive delta scrolls toward older
  // messages.
  static void _scroll_message_list(int x, int y, int delta, int steps, double step_delay, double settle);
  void _scroll_message_list_to_bottom(const uia::Element& list, platform::Point center);

  // Sending internals.
  bool _was_sent_recently(const SendRequest& request) const;
  void _remember_successful_send(const SendRequest& request);
  bool _send_with_reconnect_fallback(const SendRequest& request);
  bool _send_with_retry_range(const SendRequest& request, int first_attempt, int last_attempt);
  bool _send_once(const SendRequest& request, int attempt);
  void _run_send_phase(const SendRequest& request, int attempt, const std::string& phase,
                       const std::function<bool()>& action);
  void _log_send_phase(const SendRequest& request, int attempt, const std::string& phase, bool success,
                       const std::string& exception_type, const std::string& exception_msg,
                       double started_at) const;
  bool _open_chat_with_status(const std::string& target, const std::string& target_type);
  void _rebuild_uia_session();
  double _sleep_before_send_attempt();
  double _sleep_before_send_retry();
  double _sleep_between_batch_targets();

  const std::string& _run_id() const { return run_id_; }

 private:
  void restore_if_minimised();
  // The search's rows, or absent when the search could not run (no search
  // box, popup or list, unreadable rows); `search` answers both as empty.
  std::optional<SearchResults> run_search(const std::string& keyword);

  SearchResults _last_search_results;
  std::string run_id_;
  RecentSends _recent_send_records;
};

// A random version-4 UUID in its 36-character lower-case form.
std::string new_uuid4();

}  // namespace vexel
