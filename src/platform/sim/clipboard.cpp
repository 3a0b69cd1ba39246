#include "platform/sim/clipboard.h"

namespace sim {

bool Clipboard::open() {
  if (held_by_other || open_) return false;
  open_ = true;
  return true;
}

bool Clipboard::close() {
  if (!open_) return false;
  open_ = false;
  return true;
}

bool Clipboard::empty() {
  if (!open_) return false;
  formats_.clear();
  return true;
}

bool Clipboard::set(unsigned format, const platform::Bytes& data) {
  if (!open_ || format == 0) return false;
  formats_[format] = data;
  return true;
}

std::optional<platform::Bytes> Clipboard::get(unsigned format) const {
  if (!open_) return std::nullopt;
  auto it = formats_.find(format);
  if (it == formats_.end()) return std::nullopt;
  return it->second;
}

unsigned Clipboard::register_format(const std::string& name) {
  if (name.empty()) return 0;
  auto [it, inserted] = registered_.emplace(name, next_format_);
  if (inserted) ++next_format_;
  return it->second;
}

std::optional<unsigned> Clipboard::registered(const std::string& name) const {
  auto it = registered_.find(name);
  if (it == registered_.end()) return std::nullopt;
  return it->second;
}

void Clipboard::put_text(const std::string& utf8) {
  formats_.clear();
  formats_[platform::clipboard_format::kUnicodeText] = platform::unicode_text_bytes(utf8);
}

std::optional<std::string> Clipboard::text() const {
  auto it = formats_.find(platform::clipboard_format::kUnicodeText);
  if (it == formats_.end()) return std::nullopt;
  return platform::text_from_unicode_bytes(it->second);
}

}  // namespace sim
