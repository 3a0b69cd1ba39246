// An HTML fragment for the clipboard: the "HTML Format" data's offsets
// point at the document and the fragment markers, and the plain-text alternative
// and the Unicode text block are built from any bytes.
#include <stdexcept>
#include <string>

#include "support/fuzz_support.h"
#include "vexel/utils/clipboard_formats.h"

namespace {

std::size_t offset_in(const std::string& header, const char* name) {
  const std::size_t at = header.find(name);
  if (at == std::string::npos) throw std::logic_error(std::string("header lacks ") + name);
  return std::stoul(header.substr(at + std::string(name).size(), 10));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view fragment = fuzzing::as_text(data, size);
  const platform::Bytes block = vexel::html_clipboard_data(fragment);
  const std::string whole(block.begin(), block.end());
  const std::size_t start = offset_in(whole, "StartFragment:");
  const std::size_t end = offset_in(whole, "EndFragment:");
  // The offsets sit right after the start marker and right at the end
  // marker, the fragment between them.
  const std::string_view start_marker = "<!--StartFragment-->", end_marker = "<!--EndFragment-->";
  if (start < start_marker.size() || end < start || end > whole.size() ||
      whole.compare(start - start_marker.size(), start_marker.size(), start_marker) != 0 ||
      whole.compare(end, end_marker.size(), end_marker) != 0 ||
      whole.compare(start + 1, fragment.size(), fragment) != 0) {
    throw std::logic_error("the fragment offsets do not frame the fragment");
  }
  if (offset_in(whole, "EndHTML:") != whole.size()) throw std::logic_error("EndHTML is not the end");
  vexel::html_to_plain_text(fragment);
  vexel::unicode_text_block(fragment);
  return 0;
}
