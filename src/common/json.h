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

// Values nest no deeper than this. Copies and dumps of a value recurse once
// per level, so text from outside nested thousands deep would overflow the
// stack; it is refused before anything is built from it.
inline constexpr int MAX_NESTING = 256;

// True when the arrays and objects of `text` (brackets outside strings)
// nest deeper than `limit`. Looks at the text only; it need not be JSON.
bool nests_deeper_than(std::string_view text, int limit);

// Parses text; absent when it is not JSON or nests deeper than MAX_NESTING.
// Never throws.
std::optional<json> parse(std::string_view text);
std::optional<ordered_json> parse_ordered(std::string_view text);

// A stored count as a whole number: integers as they are, fractions cut
// towards zero, either held to the range of long long (a number from a
// damaged or hostile file can be any size); anything else is 0.
long long whole_number_or_zero(const json& value);

}  // namespace jsonx
