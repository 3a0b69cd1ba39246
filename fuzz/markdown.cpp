// Markdown as a send pastes it: rendered to HTML, wrapped for the
// clipboard, and its plain-text alternative taken.
#include <stdexcept>

#include "support/fuzz_support.h"
#include "vexel/utils/clipboard_formats.h"
#include "vexel/utils/markdown.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string html = vexel::markdown_to_html(fuzzing::as_text(data, size));
  vexel::html_clipboard_data(html);
  vexel::html_to_plain_text(html);
  return 0;
}
