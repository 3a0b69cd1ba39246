#include "vexel/utils/send_audit.h"

#include "vexel/settings.h"

namespace vexel {

const Logger& get_send_audit_logger() {
  return get_message_file_logger("vexel.utils.send_audit", settings().SEND_AUDIT_LOG_FILE,
                                 LogLevel::info);
}

void log_send_audit(const jsonx::ordered_json& payload) {
  get_send_audit_logger().info(jsonx::dump(payload));
}

jsonx::ordered_json send_audit_payload(const SendAuditRecord& record) {
  jsonx::ordered_json payload = jsonx::ordered_json::object();
  payload["run_id"] = record.run_id;
  payload["target"] = record.target;
  payload["attempt"] = record.attempt;
  payload["phase"] = record.phase;
  payload["success"] = record.success;
  payload["exception_type"] = record.exception_type;
  payload["exception_msg"] = record.exception_msg;
  payload["elapsed_ms"] = record.elapsed_ms;
  return payload;
}

}  // namespace vexel
