#pragma once
// The bearer token at rest: stored protected for the current user through
// platform::secrets(), never in the clear.
#include <optional>
#include <string>
#include <string_view>

#include "agent/database.h"

namespace agent {

void store_access_token(Database& db, std::string_view token);

// The stored token, absent when the agent is not enrolled. A plain token
// written by an earlier version is read as it is and stored protected from
// then on.
std::optional<std::string> load_access_token(Database& db);

}  // namespace agent
