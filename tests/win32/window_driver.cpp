// Drives another program's form window from outside, as an operator would:
// finds it by title, reads and types into its controls, presses buttons,
// and photographs it. The wine tests run it between steps of a scenario.
//   window_driver wait TITLE SECONDS        a shown window with that title appears
//   window_driver gone TITLE SECONDS        no window with that title is left
//   window_driver texts TITLE OUT           "id<TAB>class<TAB>text" per control, UTF-8
//   window_driver set TITLE ID TEXT         types TEXT into the entry ID
//   window_driver press TITLE ID            presses the button ID
//   window_driver shot TITLE OUT.png        what the screen shows of the window
//   window_driver close TITLE               the title bar's close button
//   window_driver count IMAGE OUT           how many processes run IMAGE (a file name)
// Exit status 0 when done, 1 when not, 2 for a usage error.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/utf16.h"

namespace {

using platform::win32::to_utf16;
using platform::win32::to_utf8;

HWND find_window(const std::string& title) {
  HWND window = FindWindowW(nullptr, to_utf16(title).c_str());
  return window && IsWindowVisible(window) ? window : nullptr;
}

// Every standard control answers WM_GETTEXT across processes.
std::wstring control_text(HWND control) {
  wchar_t buffer[2048] = {};
  SendMessageTimeoutW(control, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, nullptr);
  return buffer;
}

BOOL CALLBACK collect(HWND child, LPARAM out) {
  reinterpret_cast<std::vector<HWND>*>(out)->push_back(child);
  return TRUE;
}

std::vector<HWND> controls(HWND window) {
  std::vector<HWND> found;
  EnumChildWindows(window, collect, reinterpret_cast<LPARAM>(&found));
  return found;
}

int running_copies(const std::wstring& image) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (CompareStringOrdinal(entry.szExeFile, -1, image.c_str(), -1, TRUE) == CSTR_EQUAL) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// --- PNG: stored (uncompressed) deflate blocks, which every reader takes.

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  put32(png, crc32(body.data(), body.size()));
}

std::vector<std::uint8_t> png_of(int width, int height, const std::vector<std::uint8_t>& rgb) {
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), rgb.begin() + y * width * 3, rgb.begin() + (y + 1) * width * 3);
  }
  std::vector<std::uint8_t> zlib{0x78, 0x01};
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const std::size_t size = std::min<std::size_t>(65535, raw.size() - at);
    zlib.push_back(at + size >= raw.size() ? 1 : 0);
    zlib.push_back(static_cast<std::uint8_t>(size));
    zlib.push_back(static_cast<std::uint8_t>(size >> 8));
    zlib.push_back(static_cast<std::uint8_t>(~size));
    zlib.push_back(static_cast<std::uint8_t>(~size >> 8));
    zlib.insert(zlib.end(), raw.begin() + at, raw.begin() + at + size);
    if (raw.empty()) break;
  }
  put32(zlib, (b << 16) | a);
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", zlib);
  chunk(png, "IEND", {});
  return png;
}

bool photograph(HWND window, const std::string& path) {
  SetForegroundWindow(window);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Sleep(500);
  RECT rect{};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  const bool copied = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != 0;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  const auto* bgra = static_cast<const std::uint8_t*>(bits);
  for (std::size_t i = 0; copied && i < static_cast<std::size_t>(width) * height; ++i) {
    rgb[i * 3] = bgra[i * 4 + 2];
    rgb[i * 3 + 1] = bgra[i * 4 + 1];
    rgb[i * 3 + 2] = bgra[i * 4];
  }
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!copied) return false;
  const auto png = png_of(width, height, rgb);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

int run(const std::vector<std::string>& args) {
  if (args.size() < 2) return 2;
  const std::string& verb = args[0];
  const std::string& title = args[1];
  if (verb == "count") {
    std::ofstream out(args.at(2), std::ios::binary);
    out << running_copies(to_utf16(args[1]));
    return out ? 0 : 1;
  }
  if (verb == "wait" || verb == "gone") {
    const DWORD limit = static_cast<DWORD>(std::stod(args.at(2)) * 1000);
    const ULONGLONG deadline = GetTickCount64() + limit;
    for (;;) {
      const bool shown = find_window(title) != nullptr;
      if (shown == (verb == "wait")) return 0;
      if (GetTickCount64() >= deadline) return 1;
      Sleep(100);
    }
  }
  HWND window = find_window(title);
  if (!window) {
    std::fprintf(stderr, "window_driver: no window titled %s\n", title.c_str());
    return 1;
  }
  if (verb == "texts") {
    std::ofstream out(args.at(2), std::ios::binary);
    out << "0\t\t" << to_utf8(control_text(window)) << "\n";
    for (HWND control : controls(window)) {
      wchar_t type[64] = {};
      GetClassNameW(control, type, 64);
      out << GetDlgCtrlID(control) << "\t" << to_utf8(type) << "\t" << to_utf8(control_text(control)) << "\n";
    }
    return out ? 0 : 1;
  }
  if (verb == "set" || verb == "press") {
    HWND control = GetDlgItem(window, std::stoi(args.at(2)));
    if (!control) return 1;
    if (verb == "set") {
      const std::wstring text = to_utf16(args.at(3));
      return SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
                                 5000, nullptr) != 0
                 ? 0
                 : 1;
    }
    // Posted: what the button starts (a dialog) must not hold this program.
    return PostMessageW(control, BM_CLICK, 0, 0) ? 0 : 1;
  }
  if (verb == "shot") return photograph(window, args.at(2)) ? 0 : 1;
  if (verb == "close") return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
  return 2;
}

}  // namespace

int main() {
  // The wide command line: titles and texts are Chinese.
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; argv && i < argc; ++i) args.push_back(to_utf8(argv[i]));
  if (argv) LocalFree(argv);
  try {
    return run(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_driver: %s\n", e.what());
    return 2;
  }
}
