/*
 * Stores values in a map of key paths to maps of value names, with both put in lower case before
 * lookup. Clients go through open(), which checks access and returns a handle; the handle keeps
 * the path and asks the Registry again on each call. It also holds a reference, so the Registry
 * must outlive it. The direct methods such as set() ignore denied keys and do not count as writes.
 */
#include "platform/sim/registry.h"

#include "common/text.h"

namespace sim {

// Gives one spelling to paths that mean the same key: "Software/Foo/" becomes "software\foo". Only
// ASCII letters are folded.
std::string Registry::normalise(const std::string& path) {
  std::string out = text::to_lower_ascii(path);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// An existing key keeps its values.
void Registry::create_key(const std::string& path) { keys_[normalise(path)]; }
// Removes just this path; keys below it are separate entries and stay.
void Registry::delete_key(const std::string& path) { keys_.erase(normalise(path)); }
bool Registry::has_key(const std::string& path) const { return keys_.count(normalise(path)) != 0; }

// Creates the key when it is missing, whereas erase() leaves a missing key missing.
void Registry::set(const std::string& path, const std::string& name, platform::RegistryValue value) {
  keys_[normalise(path)][text::to_lower_ascii(name)] = std::move(value);
}

void Registry::erase(const std::string& path, const std::string& name) {
  auto it = keys_.find(normalise(path));
  if (it != keys_.end()) it->second.erase(text::to_lower_ascii(name));
}

std::optional<platform::RegistryValue> Registry::get(const std::string& path,
                                                      const std::string& name) const {
  auto key = keys_.find(normalise(path));
  if (key == keys_.end()) return std::nullopt;
  auto value = key->second.find(text::to_lower_ascii(name));
  if (value == key->second.end()) return std::nullopt;
  return value->second;
}

// Looks its key up on each call, so deleting the key after open() makes later calls throw. A
// missing value in an existing key is no error and gives nullopt.
class RegistryKeyHandle : public platform::RegistryKey {
 public:
  RegistryKeyHandle(Registry& registry, std::string path, bool writable)
      : registry_(registry), path_(std::move(path)), writable_(writable) {}

  std::optional<platform::RegistryValue> query_value(const std::string& name) override {
    if (!registry_.has_key(path_)) throw platform::RegistryAccessError("Illegal operation attempted on a registry key that has been marked for deletion.", false);
    return registry_.get(path_, name);
  }

  void set_dword(const std::string& name, std::uint32_t value) override {
    // Access is tested before existence: a read-only handle reports denial even when its key is
    // gone.
    if (!writable_) throw platform::RegistryAccessError("Access is denied.", true);
    if (!registry_.has_key(path_)) throw platform::RegistryAccessError("Illegal operation attempted on a registry key that has been marked for deletion.", false);
    registry_.set(path_, name, value);
    ++registry_.writes_;
  }

 private:
  Registry& registry_;
  std::string path_;
  bool writable_;
};

// A denied path is refused whether or not the key exists. Opening does not create a key, even for
// writing, and a later deny() does not affect handles already open.
std::unique_ptr<platform::RegistryKey> Registry::open(const std::string& path, bool writable) {
  const std::string key = normalise(path);
  if (denied_.count(key)) throw platform::RegistryAccessError("Access is denied.", true);
  if (!keys_.count(key)) throw platform::RegistryAccessError("The system cannot find the file specified.", false);
  return std::make_unique<RegistryKeyHandle>(*this, key, writable);
}

}  // namespace sim
