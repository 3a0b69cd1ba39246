#include "vexel/utils/clipboard.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "vexel/settings.h"
#include "vexel/utils/clipboard_formats.h"

namespace vexel {
namespace {

// Closes the clipboard this process opened, on every path.
class OpenClipboard {
 public:
  explicit OpenClipboard(platform::Desktop& desktop) : desktop_(desktop) {}
  ~OpenClipboard() { desktop_.close_clipboard(); }
  OpenClipboard(const OpenClipboard&) = delete;
  OpenClipboard& operator=(const OpenClipboard&) = delete;

 private:
  platform::Desktop& desktop_;
};

bool open_with_retries(platform::Desktop& desktop) {
  for (int attempt = 1;; ++attempt) {
    if (desktop.open_clipboard()) return true;
    if (attempt >= CLIPBOARD_OPEN_ATTEMPTS) return false;
    platform::clock().sleep(CLIPBOARD_OPEN_RETRY_SECONDS);
  }
}

bool mark_private(platform::Desktop& desktop) {
  const platform::Bytes no{0, 0, 0, 0};
  for (const auto& [name, data] : {std::pair{EXCLUDE_FROM_MONITORS_FORMAT, platform::Bytes{}},
                                   std::pair{HISTORY_FORMAT, no}, std::pair{CLOUD_FORMAT, no}}) {
    const unsigned format = desktop.register_clipboard_format(name);
    if (format == 0 || !desktop.set_clipboard_data(format, data)) return false;
  }
  return true;
}

// Opens and empties the clipboard, lets `place` put the data, marks it
// private, closes it. Any failure, thrown or reported, answers false.
bool write_clipboard(const std::function<bool(platform::Desktop&)>& place) {
  try {
    platform::Desktop& desktop = platform::desktop();
    if (!open_with_retries(desktop)) return false;
    OpenClipboard opened(desktop);
    if (!desktop.empty_clipboard()) return false;
    return place(desktop) && mark_private(desktop);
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
