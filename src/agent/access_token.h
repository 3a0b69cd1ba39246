#pragma once
// The bearer token at rest: stored protected for the current user through
// platform::secrets(), never in the clear.
#include <optional>
#include <string>
#include <string_view>

#include "agent/database.h"

namespace agent {

void store_access_token(Database& db, std::string_view token);

// What agent.db holds under access_token.
struct StoredAccessToken {
  // Absent when the agent is not enrolled, or when the stored token can no
  // longer be decrypted (the user's key is lost, damaged or another user's):
  // such a token is useless and counts as absent.
  std::optional<std::string> token;
  // Why a stored token could not be decrypted; empty otherwise.
  std::string unreadable_reason;
};

// A plain token written by an earlier version is read as it is and stored
// protected from then on. A key file that others can read throws
// platform::SecretKeyExposed: the token is not lost, its key must be closed.
StoredAccessToken read_access_token(Database& db);
std::optional<std::string> load_access_token(Database& db);

// Why a new token could not be stored protected (for example a damaged key
// file); absent when protection works. Checked before enrolling, so that a
// token the control plane hands out is never lost. Throws
// platform::SecretKeyExposed like read_access_token.
std::optional<std::string> token_protection_problem();

}  // namespace agent
