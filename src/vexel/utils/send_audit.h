#pragma once
// The send audit: one JSON Lines record per phase of each send attempt, in a
// file of its own.
#include <string>

#include "common/json.h"
#include "vexel/utils/logger.h"

namespace vexel {

// The audit logger: appends the message alone to SEND_AUDIT_LOG_FILE, INFO
// and above, nowhere else.
const Logger& get_send_audit_logger();

// Writes `payload` as one compact line, keys in the order it was built,
// non-ASCII text as itself.
void log_send_audit(const jsonx::ordered_json& payload);

// One phase of one send attempt.
struct SendAuditRecord {
  std::string run_id;  // fixed for the life of one chat page
  std::string target;  // the normalised target
  int attempt = 1;     // from 1, continuing after a reconnect
  std::string phase;   // "open" or "send"
  bool success = false;
  std::string exception_type;  // "" on success
  std::string exception_msg;   // "" on success
  long long elapsed_ms = 0;    // whole milliseconds since the phase began
};

// The record's payload with its keys in the audit's fixed order.
jsonx::ordered_json send_audit_payload(const SendAuditRecord& record);

}  // namespace vexel
