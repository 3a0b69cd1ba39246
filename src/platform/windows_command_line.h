#pragma once
// Building a Windows command line from separate arguments. A Windows program
// receives one string and splits it itself (CommandLineToArgvW and the C
// runtime follow the same rules), so each argument must be quoted such that
// the split gives it back unchanged. Plain text, kept apart from the Win32
// backend so the rules can be checked on any system.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One argument, quoted only when it needs to be.
std::string quote_windows_argument(std::string_view argument);
// All arguments, quoted, separated by single spaces.
std::string windows_command_line(const std::vector<std::string>& arguments);

}  // namespace platform
