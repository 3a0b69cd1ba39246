#pragma once
// Explorer's notification-icon data as it sits in Explorer's memory: the
// toolbar button (TBBUTTON) and the icon data its dwData points to. The
// layouts are those of the agent's own pointer width; wrong guesses among
// the tray-data candidates are weeded out by the caller.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace vexel {

// Bytes read back for one button, and at one button's dwData.
inline constexpr std::size_t TRAY_BUTTON_READ_SIZE = 64;
inline constexpr std::size_t TRAY_DATA_READ_SIZE = 128;

// Pointer width of this process, in bits.
inline constexpr int AGENT_POINTER_BITS = static_cast<int>(sizeof(void*) * 8);

struct ToolbarButtonFields {
  std::int32_t id_command = 0;
  std::uint64_t data = 0;  // dwData
};

// The TBBUTTON fields for a 64-bit (needs 32 bytes) or 32-bit (20 bytes)
// process; absent when the bytes are too short.
std::optional<ToolbarButtonFields> parse_toolbar_button(const platform::Bytes& bytes, int pointer_bits);

// Where an icon's callback goes: window, icon id, callback message.
struct TrayTarget {
  std::uint64_t hwnd = 0;
  std::uint32_t uid = 0;
  std::uint32_t callback = 0;
  bool operator==(const TrayTarget&) const = default;
  auto operator<=>(const TrayTarget&) const = default;
};

// The readings of the tray data to try, in order: the usual 64-bit layout,
// a 64-bit layout with a leading pointer, and the usual 32-bit layout (the
// first two for a 64-bit process only), each when the bytes are long enough.
std::vector<TrayTarget> tray_data_candidates(const platform::Bytes& bytes, int pointer_bits);

// One WeChat icon found in a toolbar.
struct _TrayButton {
  std::uint64_t toolbar = 0;
  int index = 0;
  std::int32_t id_command = 0;
  std::uint64_t data = 0;
  std::uint64_t target_hwnd = 0;
  std::uint32_t uid = 0;
  std::uint32_t callback = 0;
  std::string exe_path;
  std::string title;
  std::string class_name;

  // "toolbar=0x00020040 index=0 idCommand=0x3E8 dwData=0x... target_hwnd=0x...
  // uid=0x1 callback=0x464 class="..." title="..." exe="..."".
  std::string summary() const;
};

// "0x" and at least eight upper-case hex digits.
std::string hex_handle(std::uint64_t handle);

}  // namespace vexel
