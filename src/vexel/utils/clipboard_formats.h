#pragma once
// The byte layouts WeChat reads from the clipboard: Unicode text, a file list
// (a DROPFILES block) and HTML (the "HTML Format" document with its offset
// header). Building them needs no clipboard, so the writers only hand the
// bytes over.
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"

namespace vexel {

// Registered name of the clipboard format that carries HTML.
inline constexpr std::string_view HTML_CLIPBOARD_FORMAT = "HTML Format";

// Unicode clipboard text: UTF-16LE ending in a zero character; invalid UTF-8
// bytes become U+FFFD.
platform::Bytes unicode_text_block(std::string_view utf8);

// `path` made absolute against the current directory and normalised
// (separators, "." and ".." segments; no trailing separator).
std::string absolute_normalised_path(std::string_view path);

// The file list block: a 20-byte DROPFILES header (file list at offset 20,
// no point, wide names), then each path in UTF-16LE ending in a zero
// character, then one more zero character. The paths are used as given.
platform::Bytes dropfiles_block(const std::vector<std::string>& absolute_paths);

// Byte offsets from the start of the HTML clipboard data.
struct HtmlClipboardOffsets {
  std::size_t start_html = 0;
  std::size_t end_html = 0;
  std::size_t start_fragment = 0;
  std::size_t end_fragment = 0;
};

// The UTF-8 document that wraps `fragment` between the fragment markers.
std::string html_clipboard_document(std::string_view fragment);
// Offsets for `fragment` (counted in UTF-8 bytes).
HtmlClipboardOffsets html_clipboard_offsets(std::string_view fragment);
// The whole clipboard data: the 101-byte header followed by the document.
// Throws std::length_error when an offset would not fit its nine digits.
platform::Bytes html_clipboard_data(std::string_view fragment);

// The plain-text alternative of an HTML fragment: every text node in
// document order, character references decoded, joined with line feeds;
// whitespace-only nodes between tags count, so blocks come out separated by
// blank lines.
std::string html_to_plain_text(std::string_view html);

}  // namespace vexel
