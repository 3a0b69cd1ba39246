#pragma once
// Text from WeChat or a service on one line of the tool's plain output:
// nothing in it may break the line or steer the terminal.
#include <string>
#include <string_view>

namespace vexel_cli {

// Invalid UTF-8 replaced; line breaks, tabs and other control characters
// (C0, DEL, C1) and the line and paragraph separators U+2028 / U+2029
// written as escapes ("\n", "\t", "\x1b", "\u2028"), a backslash as "\\".
std::string printable_line(std::string_view text);

}  // namespace vexel_cli
