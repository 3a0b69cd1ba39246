#pragma once
// JSON helpers over nlohmann::json. `json` keeps keys sorted, so its dump is
// the sorted-key form the worker stores; `ordered_json` keeps insertion order
// where a member order is fixed. Dumps write non-ASCII text as itself and
// replace bytes that are not UTF-8 instead of failing.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace jsonx {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Compact dump ("," and ":" without spaces), keys sorted.
std::string dump(const json& value);
// Compact dump in the value's own member order.
std::string dump(const ordered_json& value);
// Indented dump in the value's own member order.
std::string dump_indented(const ordered_json& value, int indent);

// Parses text; absent when it is not JSON. Never throws.
std::optional<json> parse(std::string_view text);
std::optional<ordered_json> parse_ordered(std::string_view text);

}  // namespace jsonx
