#include "agent/access_token.h"

#include "agent/state_store.h"
#include "platform/platform.h"
#include "platform/secrets.h"

namespace agent {

void store_access_token(Database& db, std::string_view token) {
  set_state(db, ACCESS_TOKEN_KEY, platform::secrets().protect(token));
}

std::optional<std::string> load_access_token(Database& db) {
  auto stored = get_state(db, ACCESS_TOKEN_KEY);
  if (!stored) return std::nullopt;
  auto& secrets = platform::secrets();
  if (secrets.is_protected(*stored)) return secrets.unprotect(*stored);
  store_access_token(db, *stored);
  return stored;
}

}  // namespace agent
