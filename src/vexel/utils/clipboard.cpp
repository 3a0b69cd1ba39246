#include "vexel/utils/clipboard.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>

#include "platform/desktop.h"
#include "platform/platform.h"
#include "vexel/settings.h"
#include "vexel/utils/clipboard_formats.h"

namespace vexel {
namespace {

// Opens and empties the clipboard, lets `place` put the data, closes it.
// Any failure, thrown or reported, answers false.
bool write_clipboard(const std::function<bool(platform::Desktop&)>& place) {
  try {
    platform::Desktop& desktop = platform::desktop();
    platform::ClipboardSession session(desktop);
    if (!session.is_open()) return false;
    if (!desktop.empty_clipboard()) return false;
    return place(desktop);
  } catch (const std::exception&) {
    return false;
  }
}

bool path_exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path_from_utf8(path), error);
}

}  // namespace

bool set_text_to_clipboard(std::string_view text) {
  platform::Bytes block;
  try {
    block = unicode_text_block(text);
  } catch (const std::exception&) {
    return false;
  }
  return write_clipboard([&](platform::Desktop& desktop) {
    return desktop.set_clipboard_data(platform::clipboard_format::kUnicodeText, block);
  });
}

bool set_files_to_clipboard(const std::vector<std::string>& paths) {
  std::vector<std::string> absolute;
  absolute.reserve(paths.size());
  for (const auto& path : paths) {
    if (!path_exists(path)) throw std::invalid_argument("File not found: " + path);
    absolute.push_back(absolute_normalised_path(path));
  }
  if (absolute.empty()) return false;
  const platform::Bytes block = dropfiles_block(absolute);
  return write_clipboard([&](platform::Desktop& desktop) {
    return desktop.set_clipboard_data(platform::clipboard_format::kHDrop, block);
  });
}

bool set_files_to_clipboard(const std::string& path) {
  return set_files_to_clipboard(std::vector<std::string>{path});
}

bool copy_html_to_clipboard(std::string_view html) {
  platform::Bytes html_data;
  platform::Bytes plain_text;
  try {
    html_data = html_clipboard_data(html);
    plain_text = unicode_text_block(html_to_plain_text(html));
  } catch (const std::exception&) {
    return false;
  }
  return write_clipboard([&](platform::Desktop& desktop) {
    const unsigned html_format = desktop.register_clipboard_format(std::string(HTML_CLIPBOARD_FORMAT));
    if (html_format == 0) return false;
    if (!desktop.set_clipboard_data(html_format, html_data)) return false;
    return desktop.set_clipboard_data(platform::clipboard_format::kUnicodeText, plain_text);
  });
}

}  // namespace vexel
