#pragma once
// One holder per user logon session of a role that must not run twice (the
// controller window), and a way for a later start to ask the holder to come
// to the front instead. Windows: a named mutex and a named event in the
// session's namespace. Elsewhere: the session lock file and a local socket
// beside it in the user's runtime directory.
#include <memory>
#include <string>

namespace platform {

class InstanceClaim {
 public:
  virtual ~InstanceClaim() = default;
  // True when a later start asked the holder to come to the front since the
  // last call; never blocks.
  virtual bool raise_requested() = 0;
};

// Claims the role `name`, given as the Windows object name (for example
// "Local\\Kesu-Agent-Controller"). Null when another process holds it;
// throws std::runtime_error when the claim cannot be made at all.
std::unique_ptr<InstanceClaim> claim_instance(const std::string& name);

// Asks the holder of `name` to come to the front, and lets it take the
// foreground from this process. Waits up to `seconds` for a holder that is
// still starting. False when no holder took the request.
bool ask_holder_to_raise(const std::string& name, double seconds = 2);

}  // namespace platform
