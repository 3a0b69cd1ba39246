#pragma once
// The desktop interface over the Win32 API, one call each.
#include "platform/desktop.h"

namespace platform::win32 {

class Win32Desktop : public platform::Desktop {
 public:
  std::vector<WindowHandle> enum_windows() override;
  std::vector<WindowHandle> enum_child_windows(WindowHandle parent) override;
  bool is_window(WindowHandle window) override;
  std::string window_text(WindowHandle window) override;
  std::string class_name(WindowHandle window) override;
  bool is_window_visible(WindowHandle window) override;
  bool is_iconic(WindowHandle window) override;
  Rect window_rect(WindowHandle window) override;
  ProcessId window_process_id(WindowHandle window) override;
  WindowHandle find_window(const std::optional<std::string>& class_name,
                           const std::optional<std::string>& title) override;
  WindowHandle foreground_window() override;
  bool show_window(WindowHandle window, ShowCommand command) override;
  bool set_foreground_window(WindowHandle window) override;
  bool bring_window_to_top(WindowHandle window) override;
  bool set_window_pos(WindowHandle window, InsertAfter insert_after, int x, int y, int width, int height,
                      unsigned flags) override;
  std::intptr_t send_message(WindowHandle window, unsigned message, std::uintptr_t wparam,
                             std::intptr_t lparam) override;
  bool post_message(WindowHandle window, unsigned message, std::uintptr_t wparam,
                    std::intptr_t lparam) override;
  std::string process_image_path(ProcessId pid) override;
  std::unique_ptr<ProcessMemory> open_process_memory(ProcessId pid) override;
  bool file_exists(const std::string& path) override;
  bool kill_process_tree(ProcessId pid, double timeout_seconds) override;
  bool start_program(const std::string& image_path) override;
  void key_event(std::uint8_t virtual_key, bool key_up) override;
  void unicode_key_event(char32_t character, bool key_up) override;
  void mouse_event(unsigned flags, int wheel_delta) override;
  bool set_cursor_pos(int x, int y) override;
  Point cursor_pos() override;
  bool open_clipboard() override;
  bool close_clipboard() override;
  bool empty_clipboard() override;
  bool set_clipboard_data(unsigned format, const Bytes& data) override;
  std::optional<Bytes> clipboard_data(unsigned format) override;
  bool is_clipboard_format_available(unsigned format) override;
  unsigned register_clipboard_format(const std::string& name) override;
  std::unique_ptr<RegistryKey> open_user_key(const std::string& path, bool writable) override;
  bool screen_reader_flag() override;
  bool set_screen_reader_flag(bool on) override;
};

// The system's text for an error code, without the trailing line break.
std::string system_error_text(unsigned long code);

}  // namespace platform::win32
