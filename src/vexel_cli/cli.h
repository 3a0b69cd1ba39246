#pragma once
// The `vexel` tool: global options, the command chosen, exit statuses and
// the JSON form of vexel-cli.md.
#include <string>
#include <vector>

namespace vexel_cli {

inline constexpr const char* VEXEL_VERSION = "0.2.1";

enum ExitStatus { kSucceeded = 0, kFailed = 1, kUsage = 2, kWeChatUnreachable = 3 };

// Runs the tool on the arguments after the program name; returns the exit
// status. Writes only to standard output and standard error.
int run(const std::vector<std::string>& args);

}  // namespace vexel_cli
