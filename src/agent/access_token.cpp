#include "agent/access_token.h"

#include "agent/state_store.h"
#include "platform/platform.h"
#include "platform/secrets.h"

namespace agent {

void store_access_token(Database& db, std::string_view token) {
  set_state(db, ACCESS_TOKEN_KEY, platform::secrets().protect(token));
}

StoredAccessToken read_access_token(Database& db) {
  auto stored = get_state(db, ACCESS_TOKEN_KEY);
  if (!stored) return {};
  auto& secrets = platform::secrets();
  if (!secrets.is_protected(*stored)) {
    store_access_token(db, *stored);
    return {std::move(stored), {}};
  }
  try {
    return {secrets.unprotect(*stored), {}};
  } catch (const platform::SecretKeyExposed&) {
    throw;  // the token is fine; its key must be made private first
  } catch (const platform::SecretError& e) {
    return {std::nullopt, e.what()};
  }
}

std::optional<std::string> load_access_token(Database& db) { return read_access_token(db).token; }

std::optional<std::string> token_protection_problem() {
  try {
    platform::secrets().protect("");
    return std::nullopt;
  } catch (const platform::SecretKeyExposed&) {
    throw;
  } catch (const platform::SecretError& e) {
    return e.what();
  }
}

}  // namespace agent
