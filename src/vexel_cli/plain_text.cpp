#include "vexel_cli/plain_text.h"

#include "common/log_text.h"
#include "common/text.h"

namespace vexel_cli {

// The log's escaping, with backslashes doubled first so an escape in the
// text itself cannot pass for one the tool wrote.
std::string printable_line(std::string_view input) {
  std::string doubled;
  for (char c : text::sanitize_utf8(input)) {
    if (c == '\\') doubled += '\\';
    doubled += c;
  }
  return text::escape_controls(doubled);
}

}  // namespace vexel_cli
