#pragma once
// The worker's output: plain English lines, UTF-8, each flushed at once so
// the agent log shows them as they happen. Control characters in a line
// are escaped (common/log_text.h): one call, one line.
#include <string_view>

namespace agent {

// One line to standard output.
void print_line(std::string_view line);
// One line to standard error (control-plane failures, the single-instance
// message).
void print_error_line(std::string_view line);

}  // namespace agent
