#include "agent/monitors/auto_reply_scanner.h"

namespace agent {

// This build has no auto-reply scanner: automatic reply is never active.
bool report_auto_reply_candidates(HttpClient&, const std::string&, const std::string&, Database&) {
  return false;
}

}  // namespace agent
