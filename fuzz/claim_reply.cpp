// A claim reply from the control plane, as the worker stores it, then the
// command cycle runs what was stored against the simulated WeChat: every
// reply either stores a runnable or failed command, or none, and every
// stored command ends succeeded or failed with a result.
#include <stdexcept>

#include "agent/command_cycle.h"
#include "agent/command_queue.h"
#include "agent/control_plane.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FuzzScene scene;
  agent::Database& db = fuzzing::empty_scratch_db();
  const agent::HttpResponse reply{200, std::string(fuzzing::as_text(data, size))};
  bool stored = false;
  try {
    stored = agent::store_claim_reply(reply, "http://127.0.0.1/api/agents/me/commands/claim", db);
  } catch (const agent::ProtocolError&) {
    return 0;
  }
  while (agent::execute_next_command(db)) {
  }
  const auto results = agent::list_unreported_results(db);
  if (stored != !results.empty()) throw std::logic_error("a claimed command was lost or invented");
  return 0;
}
