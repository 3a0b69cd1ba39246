#pragma once
// Writers that put text, a file list or HTML on the desktop clipboard for
// WeChat to paste. They never raise for clipboard trouble: any failed step
// (another program holding the clipboard past the retries, a refused
// format) answers false, and the clipboard is closed again on every path
// once it was opened.
//
// What they place is marked to stay out of the clipboard history and the
// cloud clipboard (the private formats Windows reads for that): messages
// are the account's, not the PC user's.
#include <string>
#include <string_view>
#include <vector>

namespace vexel {

// Clipboard history and WeChat itself hold the clipboard open for
// milliseconds at a time, so opening it is tried this often, this far apart.
inline constexpr int CLIPBOARD_OPEN_ATTEMPTS = 10;
inline constexpr double CLIPBOARD_OPEN_RETRY_SECONDS = 0.05;

// The registered formats that keep the contents out of the history and the
// cloud clipboard, placed beside every write (a DWORD 0 for the last two).
inline constexpr const char* EXCLUDE_FROM_MONITORS_FORMAT = "ExcludeClipboardContentFromMonitorProcessing";
inline constexpr const char* HISTORY_FORMAT = "CanIncludeInClipboardHistory";
inline constexpr const char* CLOUD_FORMAT = "CanUploadToCloudClipboard";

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
