#pragma once
// The simulated clipboard: formats side by side, held open by one user at
// a time, with registered format names.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/desktop.h"

namespace sim {

class Clipboard {
 public:
  // Fault: another program holds the clipboard open, so opening fails.
  bool held_by_other = false;
  // Scene hook: runs after a program wrote to the clipboard (a clipboard
  // manager that pops up, say); may change the scene.
  std::function<void()> on_write;

  bool open();
  bool close();
  bool is_open() const { return open_; }
  bool empty();
  bool set(unsigned format, const platform::Bytes& data);
  std::optional<platform::Bytes> get(unsigned format) const;
  bool has(unsigned format) const { return formats_.count(format) != 0; }
  unsigned register_format(const std::string& name);

  // Scene side: what a program other than the agent puts there or reads
  // (no opening needed).
  void put(unsigned format, const platform::Bytes& data) { formats_[format] = data; }
  void put_text(const std::string& utf8);
  // CF_UNICODETEXT as UTF-8; absent when not offered.
  std::optional<std::string> text() const;
  const std::map<unsigned, platform::Bytes>& formats() const { return formats_; }
  std::optional<unsigned> registered(const std::string& name) const;

 private:
  bool open_ = false;
  std::map<unsigned, platform::Bytes> formats_;
  std::map<std::string, unsigned> registered_;
  unsigned next_format_ = 0xC000;
};

}  // namespace sim
