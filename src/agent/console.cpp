#include "agent/console.h"

#include <iostream>

#include "common/text.h"

namespace agent {

void print_line(std::string_view line) {
  std::cout << text::sanitize_utf8(line) << '\n' << std::flush;
}

void print_error_line(std::string_view line) {
  std::cerr << text::sanitize_utf8(line) << '\n' << std::flush;
}

}  // namespace agent
