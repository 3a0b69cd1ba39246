/*
 * Works in two stages: the bytes are taken from the real clipboard and it is closed, and only then
 * is the desktop locked and the scene's clipboard refilled. The wait for another program to let go
 * of the real clipboard therefore never happens under the scene's lock taken here.
 */
#include "real_clipboard.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wechat_sim {
namespace {

constexpr const wchar_t* kHtmlFormatName = L"HTML Format";

std::optional<platform::Bytes> real_format(UINT format) {
  if (!IsClipboardFormatAvailable(format)) return std::nullopt;
  HANDLE data = GetClipboardData(format);
  if (!data) return std::nullopt;
  // GlobalSize gives the size of the allocation, which can exceed what its owner asked for, so the
  // copy may end in extra bytes.
  const SIZE_T size = GlobalSize(data);
  const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(data));
  if (!bytes) return std::nullopt;
  platform::Bytes copy(bytes, bytes + size);
  GlobalUnlock(data);
  return copy;
}

// The program that wrote the clipboard may still be closing it.
bool open_real_clipboard(HWND owner, platform::Clock& clock) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (OpenClipboard(owner)) return true;
    clock.sleep(0.01);
  }
  return false;
}

}  // namespace

void copy_real_clipboard_into(sim::Desktop& desktop, HWND owner, platform::Clock& clock) {
  // Scene format id -> bytes; the HTML format's scene id is known only
  // under the desktop's lock.
  std::vector<std::pair<unsigned, platform::Bytes>> text_and_files;
  std::optional<platform::Bytes> html;
  if (open_real_clipboard(owner, clock)) {
    for (UINT format : {UINT{CF_UNICODETEXT}, UINT{CF_HDROP}}) {
      if (auto bytes = real_format(format)) text_and_files.emplace_back(format, std::move(*bytes));
    }
    if (UINT html_format = RegisterClipboardFormatW(kHtmlFormatName)) html = real_format(html_format);
    // The data handles belong to the clipboard, so their bytes had to be copied before this.
    CloseClipboard();
  }
  auto lock = desktop.lock();
  sim::Clipboard& clipboard = desktop.clipboard();
  if (!clipboard.open()) return;
  clipboard.empty();
  for (const auto& [format, bytes] : text_and_files) clipboard.set(format, bytes);
  if (html) clipboard.set(clipboard.register_format("HTML Format"), *html);
  clipboard.close();
}

}  // namespace wechat_sim
