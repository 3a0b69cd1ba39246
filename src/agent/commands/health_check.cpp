#include "agent/commands/health_check.h"

#include "agent/version.h"

namespace agent {

jsonx::json run_health_check() { return jsonx::json{{"agent_version", VERSION}, {"worker", "available"}}; }

}  // namespace agent
