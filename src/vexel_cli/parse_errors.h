#pragma once
// The command-line parser's refusals, told without the values that were
// given: an option written with its value attached ("--ai-api-key=sk-...")
// must never come back on the screen.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace vexel_cli {

// The parser's message with every given value left out: unexpected
// arguments are named only when they are options (without what follows
// "="), the others counted; in any other message each value given on the
// command line is replaced by "…".
std::string parse_error_without_values(const CLI::ParseError& error, const std::vector<std::string>& args);

}  // namespace vexel_cli
