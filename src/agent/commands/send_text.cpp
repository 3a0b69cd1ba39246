#include "agent/commands/send_text.h"

#include <stdexcept>

namespace agent {

jsonx::json run_send_text(const jsonx::json&) {
  throw std::runtime_error("send_text is not available in this build");
}

}  // namespace agent
