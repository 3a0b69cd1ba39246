#pragma once
// Writers that put text, a file list or HTML on the desktop clipboard for
// WeChat to paste. They never raise for clipboard trouble: any failed step
// (another program holding the clipboard, a refused format) answers false,
// and the clipboard is closed again on every path once it was opened.
#include <string>
#include <string_view>
#include <vector>

namespace vexel {

// The text as CF_UNICODETEXT.
bool set_text_to_clipboard(std::string_view text);

// The files as one CF_HDROP list of absolute, normalised paths. Throws
// std::invalid_argument "File not found: {path}" (the path as given) for the
// first path where no file or folder exists, before the clipboard is
// touched; an empty list answers false without touching it either.
bool set_files_to_clipboard(const std::vector<std::string>& paths);
bool set_files_to_clipboard(const std::string& path);

// The HTML under "HTML Format" and its plain text as CF_UNICODETEXT, both
// in the same clipboard opening.
bool copy_html_to_clipboard(std::string_view html);

}  // namespace vexel
