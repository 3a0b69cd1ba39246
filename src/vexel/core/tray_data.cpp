#include "vexel/core/tray_data.h"

#include <cstdio>

#include "common/json.h"

namespace vexel {
namespace {

std::uint64_t read_le(const platform::Bytes& bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{bytes[at + i]} << (8 * i);
  return value;
}

std::uint32_t u32_at(const platform::Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(read_le(bytes, at, 4));
}

std::string hex(std::uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
  return buffer;
}

std::string signed_hex(std::int32_t value) {
  if (value >= 0) return hex(static_cast<std::uint64_t>(value));
  return "0x-" + hex(static_cast<std::uint64_t>(-static_cast<std::int64_t>(value))).substr(2);
}

std::string quoted(const std::string& text) { return jsonx::dump(jsonx::json(text)); }

}  // namespace

std::optional<ToolbarButtonFields> parse_toolbar_button(const platform::Bytes& bytes, int pointer_bits) {
  ToolbarButtonFields fields;
  if (pointer_bits == 64) {
    if (bytes.size() < 32) return std::nullopt;
    fields.id_command = static_cast<std::int32_t>(u32_at(bytes, 4));
    fields.data = read_le(bytes, 16, 8);
  } else {
    if (bytes.size() < 20) return std::nullopt;
    fields.id_command = static_cast<std::int32_t>(u32_at(bytes, 4));
    fields.data = u32_at(bytes, 12);
  }
  return fields;
}

std::vector<TrayTarget> tray_data_candidates(const platform::Bytes& bytes, int pointer_bits) {
  std::vector<TrayTarget> out;
  if (pointer_bits == 64 && bytes.size() >= 24) {
    out.push_back({read_le(bytes, 0, 8), u32_at(bytes, 8), u32_at(bytes, 12)});
  }
  if (pointer_bits == 64 && bytes.size() >= 32) {
    out.push_back({read_le(bytes, 8, 8), u32_at(bytes, 16), u32_at(bytes, 20)});
  }
  if (bytes.size() >= 12) {
    out.push_back({u32_at(bytes, 0), u32_at(bytes, 4), u32_at(bytes, 8)});
  }
  return out;
}

std::string hex_handle(std::uint64_t handle) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%08llX", static_cast<unsigned long long>(handle));
  return buffer;
}

std::string _TrayButton::summary() const {
  return "toolbar=" + hex_handle(toolbar) + " index=" + std::to_string(index) +
         " idCommand=" + signed_hex(id_command) + " dwData=" + hex(data) +
         " target_hwnd=" + hex_handle(target_hwnd) + " uid=" + hex(uid) + " callback=" + hex(callback) +
         " class=" + quoted(class_name) + " title=" + quoted(title) + " exe=" + quoted(exe_path);
}

}  // namespace vexel
