#include "agent/console.h"

#include <iostream>

#include "common/log_text.h"
#include "common/text.h"

namespace agent {

namespace {

// A line that could not be written (the agent log's disk is full) is lost
// alone: the stream is made usable again, so the lines after it are written
// once there is space. Names and texts from WeChat or the control plane in
// it cannot start a line of their own.
void write_line(std::ostream& out, std::string_view line) {
  out.clear();
  out << text::escape_controls(text::sanitize_utf8(line)) << '\n' << std::flush;
  out.clear();
}

}  // namespace

void print_line(std::string_view line) { write_line(std::cout, line); }

void print_error_line(std::string_view line) { write_line(std::cerr, line); }

}  // namespace agent
