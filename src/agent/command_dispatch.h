#pragma once
// Dispatch of a command by its exact type name.
#include <string>

#include "common/json.h"

namespace agent {

// Runs one command and returns its success result; throws on failure
// (std::invalid_argument, i.e. "ValueError", for an unknown type or a
// payload that is not a JSON object).
jsonx::json execute_command(const std::string& command_type, const jsonx::json& payload);

}  // namespace agent
