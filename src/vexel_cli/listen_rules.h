#pragma once
// Forward rules for `vexel listen --rules FILE`: a JSON list of objects
// with the members of a forward rule.
#include <string>
#include <vector>

#include "vexel/features/messaging/forward_rules.h"

namespace vexel_cli {

// Throws UsageError for an unreadable file, a document that is not a list
// of rule objects, a member of the wrong type, or a rule that fails its own
// validation (with the rule's message; "custom" needs code and fails so).
std::vector<vexel::GroupForwardRule> read_forward_rules(const std::string& path);

}  // namespace vexel_cli
