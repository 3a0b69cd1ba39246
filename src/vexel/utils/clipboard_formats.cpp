/*
 * Turns UTF-8 text, paths and HTML into the byte blocks that clipboard formats expect, without
 * touching a clipboard. Text and file lists share one UTF-16 encoder and add their own
 * terminators. For HTML, the offsets are computed from sizes alone, written into a fixed-width
 * header, and the document is appended after it; offsets and document rely on the same wrapper
 * constants, so they agree only while both use them. The plain-text alternative goes the other
 * way, parsing the HTML with libxml2 and collecting its text nodes.
 */
#include "vexel/utils/clipboard_formats.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "common/text.h"
#include "vexel/settings.h"
#include "vexel/utils/html_parser_library.h"

namespace vexel {

namespace {

constexpr std::string_view kDocumentBeforeFragment =
    "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"></head>\n<body>\n"
    "<!--StartFragment-->\n";
constexpr std::string_view kStartMarker = "<!--StartFragment-->";
constexpr std::string_view kDocumentAfterFragment = "\n<!--EndFragment-->\n</body>\n</html>";
// "Version:0.9" and four offsets of nine digits, each line ending in CR LF.
constexpr std::size_t kHtmlHeaderSize = 101;
// Five 32-bit fields, 5 * 4 = 20 bytes; the paths start right after them, so this is also the
// value of pFiles.
constexpr std::uint32_t kDropFilesHeaderSize = 20;

void append_u32le(platform::Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void append_u16le(platform::Bytes& out, std::uint32_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// Code points above U+FFFF become a surrogate pair: U+1F600 leaves v = 0xF600, giving D83D and
// DE00, stored as 3D D8 00 DE.
void append_utf16le(platform::Bytes& out, std::string_view utf8) {
  for (char32_t cp : text::decode(utf8)) {
    if (cp >= 0x10000) {
      const char32_t v = cp - 0x10000;
      append_u16le(out, 0xD800 + (v >> 10));
      append_u16le(out, 0xDC00 + (v & 0x3FF));
    } else {
      append_u16le(out, cp);
    }
  }
}

bool is_text_node(const xmlNode* node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

// Script and style bodies are code, not text a reader sees.
bool hides_its_text(const xmlNode* node) {
  if (node->type != XML_ELEMENT_NODE || node->name == nullptr) return false;
  const auto* name = reinterpret_cast<const char*>(node->name);
  return text::iequals_ascii(name, "script") || text::iequals_ascii(name, "style");
}

}  // namespace

platform::Bytes unicode_text_block(std::string_view utf8) {
  platform::Bytes block;
  // An upper bound: one UTF-8 byte never needs more than one UTF-16 unit, and the last two bytes
  // hold the terminator.
  block.reserve(utf8.size() * 2 + 2);
  append_utf16le(block, utf8);
  append_u16le(block, 0);
  return block;
}

// The normalisation is lexical: symbolic links are not resolved and the path need not exist. A
// bare root such as "/" has no relative part, so it keeps its separator.
std::string absolute_normalised_path(std::string_view path) {
  std::filesystem::path normal =
      std::filesystem::absolute(path_from_utf8(path)).lexically_normal();
  // "dir/" names the folder itself.
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return utf8_from_path(normal.make_preferred());
}

platform::Bytes dropfiles_block(const std::vector<std::string>& absolute_paths) {
  platform::Bytes block;
  append_u32le(block, kDropFilesHeaderSize);  // pFiles
  append_u32le(block, 0);                     // pt.x
  append_u32le(block, 0);                     // pt.y
  append_u32le(block, 0);                     // fNC
  append_u32le(block, 1);                     // fWide
  for (const auto& path : absolute_paths) {
    append_utf16le(block, path);
    append_u16le(block, 0);
  }
  // This empty string ends the list; without it a reader would run on past the last path.
  append_u16le(block, 0);
  return block;
}

std::string html_clipboard_document(std::string_view fragment) {
  std::string document;
  document.reserve(kDocumentBeforeFragment.size() + fragment.size() +
                   kDocumentAfterFragment.size());
  document += kDocumentBeforeFragment;
  document += fragment;
  document += kDocumentAfterFragment;
  return document;
}

// With a 10-byte fragment the wrapper is 87 bytes before and 35 after, so the document has 132
// bytes: end_html is 233, start_fragment 187 and end_fragment 199. That range is 12 bytes because
// it takes in the line feed on each side of the fragment.
HtmlClipboardOffsets html_clipboard_offsets(std::string_view fragment) {
  const std::size_t start_marker_end =
      kDocumentBeforeFragment.find(kStartMarker) + kStartMarker.size();
  const std::size_t document_size =
      kDocumentBeforeFragment.size() + fragment.size() + kDocumentAfterFragment.size();
  HtmlClipboardOffsets offsets;
  offsets.start_html = kHtmlHeaderSize;
  offsets.end_html = kHtmlHeaderSize + document_size;
  offsets.start_fragment = kHtmlHeaderSize + start_marker_end;
  // The end marker follows the line feed after the fragment.
  offsets.end_fragment = kHtmlHeaderSize + kDocumentBeforeFragment.size() + fragment.size() + 1;
  return offsets;
}

platform::Bytes html_clipboard_data(std::string_view fragment) {
  const HtmlClipboardOffsets offsets = html_clipboard_offsets(fragment);
  // Past nine digits the header would grow and every offset would be wrong.
  if (offsets.end_html > 999'999'999) {
    throw std::length_error("HTML is too large for the clipboard");
  }
  // The extra byte is for the zero snprintf writes; it is not copied into the data.
  char header[kHtmlHeaderSize + 1];
  std::snprintf(header, sizeof header,
                "Version:0.9\r\nStartHTML:%09zu\r\nEndHTML:%09zu\r\nStartFragment:%09zu\r\n"
                "EndFragment:%09zu\r\n",
                offsets.start_html, offsets.end_html, offsets.start_fragment,
                offsets.end_fragment);
  const std::string document = html_clipboard_document(fragment);
  platform::Bytes data(header, header + kHtmlHeaderSize);
  data.insert(data.end(), document.begin(), document.end());
  return data;
}

std::string html_to_plain_text(std::string_view html) {
  if (html.empty() || html.size() > static_cast<std::size_t>(INT_MAX)) return "";
  const HtmlParserLibrary& parser = html_parser_library();
  // The size limit above keeps this cast to int from overflowing. The encoding is given outright,
  // and NONET keeps the parser off the network.
  htmlDocPtr doc = parser.read_memory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                     HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  if (doc == nullptr) return "";
  std::string out;
  bool first = true;
  // Depth-first, document order, without recursion.
  xmlNode* node = doc->children;
  while (node != nullptr) {
    if (is_text_node(node) && node->content != nullptr) {
      if (!first) out += '\n';
      out += reinterpret_cast<const char*>(node->content);
      first = false;
    }
    if (node->children != nullptr && !hides_its_text(node)) {
      node = node->children;
      continue;
    }
    // With no way down, climb to the nearest ancestor that has a next sibling. Top-level nodes
    // have the document itself as parent, so reaching it ends the walk. For "<p>a</p><p>b</p>"
    // this leads from "a" up to its paragraph and across to the next, giving "a\nb".
    while (node != nullptr && node->next == nullptr) {
      node = node->parent;
      if (node == reinterpret_cast<xmlNode*>(doc)) node = nullptr;
    }
    if (node != nullptr) node = node->next;
  }
  parser.free_doc(doc);
  return out;
}

}  // namespace vexel
