// The chat page's sending pipeline: validation, de-duplication, attempts of
// an open phase and a send phase (each audited), retries with random
// pauses, one attempt on a rebuilt connection, minimising on success.
#include <cmath>
#include <exception>

#include "common/errors.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "vexel/core/errors.h"
#include "vexel/features/chat/chat_window.h"
#include "vexel/settings.h"
#include "vexel/utils/send_audit.h"

namespace vexel {
namespace {

const Logger& logger() { return get_logger("vexel.features.chat.chat_window"); }

double now() { return platform::clock().monotonic(); }

// "60" for a whole number of seconds, as the setting is written.
std::string seconds_text(double seconds) {
  if (seconds == std::floor(seconds)) return std::to_string(static_cast<long long>(seconds));
  std::string out = std::to_string(seconds);
  while (!out.empty() && out.back() == '0') out.pop_back();
  return out;
}

void log_duplicate(const SendRequest& request) {
  logger().warning("跳过 " + seconds_text(SEND_DEDUP_WINDOW_SECONDS) + " 秒内的重复发送: " + request.target);
}

void log_target_not_found(const SendRequest& request) {
  logger().error("未找到目标聊天: '" + request.target + "'");
}

}  // namespace

// --- De-duplication ---

bool ChatWindow::_was_sent_recently(const SendRequest& request) const {
  return _recent_send_records.was_sent_recently(_make_send_record_key(request), now());
}

void ChatWindow::_remember_successful_send(const SendRequest& request) {
  _recent_send_records.remember(_make_send_record_key(request), now());
}

// --- Pauses ---

double ChatWindow::_sleep_before_send_attempt() { return _sleep_with_jitter(SEND_JITTER_MIN, SEND_JITTER_MAX); }

double ChatWindow::_sleep_before_send_retry() {
  return _sleep_with_jitter(SEARCH_RETRY_DELAY_MIN, SEARCH_RETRY_DELAY_MAX);
}

double ChatWindow::_sleep_between_batch_targets() {
  return _sleep_with_jitter(BATCH_SEND_INTERVAL_MIN, BATCH_SEND_INTERVAL_MAX);
}

// --- Phases and attempts ---

void ChatWindow::_log_send_phase(const SendRequest& request, int attempt, const std::string& phase, bool success,
                                 const std::string& exception_type, const std::string& exception_msg,
                                 double started_at) const {
  SendAuditRecord record;
  record.run_id = run_id_;
  record.target = request.target;
  record.attempt = attempt;
  record.phase = phase;
  record.success = success;
  record.exception_type = exception_type;
  record.exception_msg = exception_msg;
  record.elapsed_ms = static_cast<long long>((now() - started_at) * 1000.0);
  log_send_audit(send_audit_payload(record));
}

void ChatWindow::_run_send_phase(const SendRequest& request, int attempt, const std::string& phase,
                                 const std::function<bool()>& action) {
  const double started_at = now();
  try {
    if (!action()) throw ControlNotFoundError(phase == "open" ? "failed to open chat" : "failed to send message");
  } catch (const std::exception& e) {
    _log_send_phase(request, attempt, phase, false, errors::kind_name(e), e.what(), started_at);
    throw;
  }
  _log_send_phase(request, attempt, phase, true, "", "", started_at);
}

bool ChatWindow::_open_chat_with_status(const std::string& target, const std::string& target_type) {
  return open_chat(target, target_type, true);
}

bool ChatWindow::_send_once(const SendRequest& request, int attempt) {
  _sleep_before_send_attempt();
  const std::string where = "'" + request.target + "' (" + std::to_string(attempt) + "): ";
  try {
    _run_send_phase(request, attempt, "open",
                    [&] { return _open_chat_with_status(request.target, request.target_type); });
    _run_send_phase(request, attempt, "send", [&] { return send_message(request.message); });
  } catch (const TargetNotFoundError& e) {
    logger().warning("Send aborted for " + where + e.what());
    throw;
  } catch (const std::exception& e) {
    logger().warning("Send attempt failed for " + where + e.what());
    return false;
  }
  _remember_successful_send(request);
  return true;
}

bool ChatWindow::_send_with_retry_range(const SendRequest& request, int first_attempt, int last_attempt) {
  for (int attempt = first_attempt; attempt <= last_attempt; ++attempt) {
    if (_send_once(request, attempt)) return true;
    if (attempt < last_attempt) _sleep_before_send_retry();
  }
  return false;
}

void ChatWindow::_rebuild_uia_session() {
  logger().warning("正在重建微信 UIA 会话");
  window().refresh();
}

bool ChatWindow::_send_with_reconnect_fallback(const SendRequest& request) {
  if (_send_with_retry_range(request, 1, SEND_RETRY_COUNT)) return true;
  if (SEND_RECONNECT_RETRY_COUNT <= 0) return false;
  _rebuild_uia_session();
  return _send_with_retry_range(request, SEND_RETRY_COUNT + 1, SEND_RETRY_COUNT + SEND_RECONNECT_RETRY_COUNT);
}

// --- Public sends ---

bool ChatWindow::send_to(const std::string& target, const std::string& message, const std::string& target_type) {
  return send_to_outcome(target, message, target_type) != SendOutcome::failed;
}

SendOutcome ChatWindow::send_to_outcome(const std::string& target, const std::string& message,
                                        const std::string& target_type) {
  const SendRequest request = _normalize_send_args(target, message, target_type);
  if (_was_sent_recently(request)) {
    log_duplicate(request);
    return SendOutcome::skipped_repeat;
  }
  try {
    if (_send_with_reconnect_fallback(request)) {
      _minimize_window();
      return SendOutcome::sent;
    }
  } catch (const TargetNotFoundError&) {
    log_target_not_found(request);
    return SendOutcome::failed;
  }
  logger().error("重试后仍无法向 '" + request.target + "' 发送消息");
  return SendOutcome::failed;
}

std::map<std::string, bool> ChatWindow::batch_send(const std::vector<std::string>& targets,
                                                   const std::string& message, const std::string& target_type) {
  logger().info("批量发送到 " + std::to_string(targets.size()) + " 个目标");
  if (_normalize_message(message).empty()) throw std::invalid_argument("message must not be empty");

  std::map<std::string, bool> outcomes;
  for (const auto& target : targets) {
    const SendRequest request = _normalize_send_args(target, message, target_type);
    bool sent = false;
    if (_was_sent_recently(request)) {
      log_duplicate(request);
      sent = true;
    } else {
      try {
        sent = _send_with_reconnect_fallback(request);
      } catch (const TargetNotFoundError&) {
        log_target_not_found(request);
      }
    }
    outcomes[target] = sent;
    _sleep_between_batch_targets();
  }

  int successes = 0;
  for (const auto& [target, sent] : outcomes) successes += sent ? 1 : 0;
  logger().info("批量发送完成: " + std::to_string(successes) + "/" + std::to_string(targets.size()) + " 成功");
  if (successes > 0) _minimize_window();
  return outcomes;
}

bool ChatWindow::send_message(const std::string& message) {
  logger().info("发送消息: " + text::cut(message, 20) + "...");
  if (!send_text_via_input(_get_chat_input(), message)) return false;
  logger().info("消息已发送");
  return true;
}

}  // namespace vexel
