#pragma once
// The simulated HKEY_CURRENT_USER: keys by path (case-insensitive, as on
// Windows) holding named values, with keys that refuse access.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/desktop.h"

namespace sim {

class Registry {
 public:
  void create_key(const std::string& path);
  void delete_key(const std::string& path);
  bool has_key(const std::string& path) const;
  void set(const std::string& path, const std::string& name, platform::RegistryValue value);
  void erase(const std::string& path, const std::string& name);
  std::optional<platform::RegistryValue> get(const std::string& path, const std::string& name) const;
  // Fault: opening this key is refused (access denied).
  void deny(const std::string& path) { denied_.insert(normalise(path)); }
  // Writes made through the desktop interface, for tests.
  int writes() const { return writes_; }

  std::unique_ptr<platform::RegistryKey> open(const std::string& path, bool writable);

 private:
  static std::string normalise(const std::string& path);
  std::map<std::string, std::map<std::string, platform::RegistryValue>> keys_;
  std::set<std::string> denied_;
  int writes_ = 0;
  friend class RegistryKeyHandle;
};

}  // namespace sim
