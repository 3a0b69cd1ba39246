// The native form with the system's own controls: STATIC labels and lines,
// EDIT entries, push buttons, laid out once (the window keeps its size) in
// the face form_font picks, scaled to the screen's dots per inch.
#include <windows.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "platform/form_window.h"
#include "platform/win32/form_font.h"
#include "platform/win32/utf16.h"

namespace platform {
namespace {

constexpr const wchar_t* kWindowClass = L"KesuAgentForm";
// Room the edit and button frames take around their text, at 96 dots per inch.
constexpr int kEntryFrame = 8;
constexpr int kButtonFrameX = 24;
constexpr int kButtonFrameY = 10;
constexpr int kMinButtonWidth = 75;

std::wstring window_text(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

// The size of `text` in the font selected into `dc`.
SIZE text_size(HDC dc, const std::wstring& text) {
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

class Win32FormWindow : public FormWindow {
 public:
  Win32FormWindow(const FormSpec& spec, FormEvents& events) : events_(events) {
    register_class();
    std::vector<std::wstring> texts{win32::to_utf16(spec.title), win32::to_utf16(spec.status)};
    for (const auto& entry : spec.entries) texts.push_back(win32::to_utf16(entry.label));
    for (const auto& note : spec.notes) texts.push_back(win32::to_utf16(note));
    for (const auto& button : spec.buttons) texts.push_back(win32::to_utf16(button));
    HDC screen = GetDC(nullptr);
    dpi_ = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    if (dpi_ <= 0) dpi_ = 96;
    const LOGFONTW description = win32::form_font(texts, dpi_);
    font_ = CreateFontIndirectW(&description);

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    window_ = CreateWindowExW(0, kWindowClass, win32::to_utf16(spec.title).c_str(), style, CW_USEDEFAULT,
                              CW_USEDEFAULT, 100, 100, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window_) throw std::runtime_error("cannot create the window (error " + std::to_string(GetLastError()) + ")");
    build(spec);
  }

  ~Win32FormWindow() override {
    if (window_) DestroyWindow(window_);
    if (font_) DeleteObject(font_);
  }
  Win32FormWindow(const Win32FormWindow&) = delete;
  Win32FormWindow& operator=(const Win32FormWindow&) = delete;

  void set_status(const std::string& text) override {
    if (!window_) return;
    const std::wstring wide = win32::to_utf16(text);
    // The status is read every few seconds; an unchanged line is left alone.
    if (window_text(status_) == wide) return;
    SetWindowTextW(status_, wide.c_str());
    UpdateWindow(status_);
  }

  void show_error(const std::string& title, const std::string& message) override {
    MessageBoxW(window_, win32::to_utf16(message).c_str(), win32::to_utf16(title).c_str(), MB_OK | MB_ICONERROR);
  }

  void schedule(double delay_seconds, std::function<void()> task) override {
    if (!window_) return;
    const UINT_PTR id = next_timer_++;
    const UINT ms = static_cast<UINT>(std::max(0.0, delay_seconds) * 1000 + 0.5);
    if (SetTimer(window_, id, std::max<UINT>(ms, USER_TIMER_MINIMUM), nullptr)) tasks_[id] = std::move(task);
  }

  void bring_to_front() override {
    if (!window_) return;
    if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
  }

  void close() override {
    if (window_) DestroyWindow(window_);
  }

  void run() override {
    if (!window_) return;
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    SetFocus(first_entry_);
    MSG message;
    while (window_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
      // Tab and Shift+Tab move between the entries and buttons.
      if (window_ && IsDialogMessageW(window_, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

 private:
  static void register_class() {
    WNDCLASSEXW type{};
    type.cbSize = sizeof(type);
    type.lpfnWndProc = &Win32FormWindow::procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    // IDC_ARROW and IDI_APPLICATION (both 32512) in their wide form.
    type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    type.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    type.lpszClassName = kWindowClass;
    // A second form in the same process finds the class registered.
    if (!RegisterClassExW(&type) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      throw std::runtime_error("cannot register the window class (error " + std::to_string(GetLastError()) + ")");
    }
  }

  int scaled(int pixels) const { return MulDiv(pixels, dpi_, 96); }

  HWND control(const wchar_t* type, const std::wstring& text, DWORD style, int id, int x, int y, int width,
               int height, DWORD extended = 0) {
    HWND child = CreateWindowExW(extended, type, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, width, height,
                                 window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
    if (!child) throw std::runtime_error("cannot create a control (error " + std::to_string(GetLastError()) + ")");
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return child;
  }

  void build(const FormSpec& spec) {
    const FormLayout& layout = spec.layout;
    HDC dc = GetDC(window_);
    HGDIOBJ previous = SelectObject(dc, font_);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int line = metrics.tmHeight;
    int label_width = 0;
    for (const auto& entry : spec.entries) {
      label_width = std::max<int>(label_width, text_size(dc, win32::to_utf16(entry.label)).cx);
    }
    std::vector<int> button_widths;
    for (const auto& button : spec.buttons) {
      button_widths.push_back(
          std::max<int>(text_size(dc, win32::to_utf16(button)).cx + scaled(kButtonFrameX), scaled(kMinButtonWidth)));
    }
    // The entry is as wide as its count of average characters.
    const int entry_width = layout.entry_width_chars * metrics.tmAveCharWidth + scaled(kEntryFrame);
    SelectObject(dc, previous);
    ReleaseDC(window_, dc);

    const int margin = scaled(layout.margin);
    const int entry_height = line + scaled(kEntryFrame);
    const int button_height = line + scaled(kButtonFrameY);
    const int entry_x = margin + label_width + scaled(layout.label_to_entry_gap);
    int buttons_width = 0;
    for (int width : button_widths) buttons_width += width;
    if (!button_widths.empty()) buttons_width += scaled(layout.button_gap) * static_cast<int>(button_widths.size() - 1);
    const int content_width = std::max(entry_x - margin + entry_width, buttons_width);

    int y = margin;
    for (std::size_t i = 0; i < spec.entries.size(); ++i) {
      const FormEntry& entry = spec.entries[i];
      y += scaled(layout.entry_row_padding);
      const int row = std::max(line, entry_height);
      control(L"STATIC", win32::to_utf16(entry.label), SS_LEFT | SS_NOPREFIX, form_ids::LABEL + static_cast<int>(i),
              margin, y + (row - line) / 2, label_width, line);
      DWORD style = WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT;
      if (entry.masked) style |= ES_PASSWORD;
      HWND edit = control(L"EDIT", win32::to_utf16(entry.text), style, form_ids::ENTRY + static_cast<int>(i), entry_x,
                          y + (row - entry_height) / 2, entry_width, entry_height, WS_EX_CLIENTEDGE);
      if (entry.masked) {
        SendMessageW(edit, EM_SETPASSWORDCHAR, static_cast<WPARAM>(static_cast<unsigned char>(layout.mask)), 0);
      }
      if (!first_entry_) first_entry_ = edit;
      y += row + scaled(layout.entry_row_padding);
    }
    for (std::size_t i = 0; i < spec.notes.size(); ++i) {
      if (i == 0) y += scaled(layout.note_top_padding);
      control(L"STATIC", win32::to_utf16(spec.notes[i]), SS_LEFT | SS_NOPREFIX, form_ids::NOTE + static_cast<int>(i),
              margin, y, content_width, line);
      y += line;
    }
    y += scaled(layout.status_padding);
    // The window keeps its size: a long failure is cut with an ellipsis.
    status_ = control(L"STATIC", win32::to_utf16(spec.status), SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_ENDELLIPSIS,
                      form_ids::STATUS, margin, y, content_width, line);
    y += line + scaled(layout.status_padding);
    y += scaled(layout.buttons_top_padding);
    int x = margin;
    for (std::size_t i = 0; i < spec.buttons.size(); ++i) {
      control(L"BUTTON", win32::to_utf16(spec.buttons[i]), WS_TABSTOP | BS_PUSHBUTTON,
              form_ids::BUTTON + static_cast<int>(i), x, y, button_widths[i], button_height);
      x += button_widths[i] + scaled(layout.button_gap);
    }
    y += button_height + margin;

    RECT frame{0, 0, content_width + 2 * margin, y};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    SetWindowPos(window_, nullptr, work.left + std::max(0L, (work.right - work.left - width) / 2),
                 work.top + std::max(0L, (work.bottom - work.top - height) / 2), width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }

  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_COMMAND: {
        const int id = LOWORD(wparam);
        const int code = HIWORD(wparam);
        if (code == EN_CHANGE && id >= form_ids::ENTRY && id < form_ids::NOTE) {
          events_.entry_changed(static_cast<std::size_t>(id - form_ids::ENTRY),
                                win32::to_utf8(window_text(reinterpret_cast<HWND>(lparam))));
          return 0;
        }
        if (code == BN_CLICKED && id >= form_ids::BUTTON) {
          events_.button_pressed(static_cast<std::size_t>(id - form_ids::BUTTON));
          return 0;
        }
        break;
      }
      case WM_TIMER: {
        KillTimer(window_, wparam);
        auto it = tasks_.find(wparam);
        if (it == tasks_.end()) return 0;
        auto task = std::move(it->second);
        tasks_.erase(it);
        task();
        return 0;
      }
      case WM_CLOSE:
        events_.close_requested();
        return 0;
      case WM_DESTROY:
        tasks_.clear();
        window_ = nullptr;
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* self = static_cast<Win32FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      self->window_ = window;
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32FormWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || self->window_ != window) return DefWindowProcW(window, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
  }

  FormEvents& events_;
  HWND window_ = nullptr;
  HWND status_ = nullptr;
  HWND first_entry_ = nullptr;
  HFONT font_ = nullptr;
  int dpi_ = 96;
  UINT_PTR next_timer_ = 1;
  std::map<UINT_PTR, std::function<void()>> tasks_;
};

}  // namespace

bool native_forms_available() { return true; }

std::unique_ptr<FormWindow> open_form_window(const FormSpec& spec, FormEvents& events) {
  return std::make_unique<Win32FormWindow>(spec, events);
}

}  // namespace platform
