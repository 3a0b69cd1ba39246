#pragma once
// Text from outside (names, message texts, replies, request paths) in a
// log line: every character that could end the line or start a new one is
// written as an escape, so one record stays one line and nobody can forge
// another.
#include <string>
#include <string_view>

namespace text {

// `s` with the C0 controls and DEL escaped ("\n", "\r", "\t", else "\x1b"
// form) and the C1 controls, U+2028 and U+2029 as "\u0085", "\u2028",
// "\u2029". Everything else, backslashes and invalid bytes included, stays
// as it is. The escapes are also valid inside a JSON string, so a JSON line
// passes through unchanged in meaning.
std::string escape_controls(std::string_view s);

}  // namespace text
