// The recent-outgoing memory as agent.db holds it, whatever is stored:
// asking about an echo and remembering a sent text never fail, and a text
// just remembered is always recognised as its own echo.
#include <stdexcept>

#include "agent/recent_outgoing.h"
#include "agent/state_store.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FuzzScene scene;
  agent::Database& db = fuzzing::empty_scratch_db();
  agent::set_state(db, agent::RECENT_OUTGOING_KEY, fuzzing::as_text(data, size));
  agent::is_recent_outgoing_preview(db, "Alice", "今天下午三点开会，记得带电脑");
  agent::remember_recent_outgoing_message(db, "Alice", "今天下午三点开会，记得带电脑");
  if (!agent::is_recent_outgoing_preview(db, " Alice ", "今天下午三点开会")) {
    throw std::logic_error("a text just sent is not known as its echo");
  }
  return 0;
}
