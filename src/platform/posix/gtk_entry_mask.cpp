#include <dlfcn.h>

#include <cstdint>

#include "platform/entry_mask.h"

namespace platform {
namespace {

// GTK is reached through the process's already loaded libraries: only the
// window module loads GTK, and the program itself neither links it nor
// needs its headers.
template <typename Function>
Function loaded_function(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_DEFAULT, name));
}

}  // namespace

bool use_mask_character(void* native_entry, char mask) {
  using TypeFunction = unsigned long (*)();
  using IsA = int (*)(void* instance, unsigned long type);
  using SetInvisibleChar = void (*)(void* entry, std::uint32_t character);
  const auto entry_type = loaded_function<TypeFunction>("gtk_entry_get_type");
  const auto is_a = loaded_function<IsA>("g_type_check_instance_is_a");
  const auto set_invisible_char = loaded_function<SetInvisibleChar>("gtk_entry_set_invisible_char");
  if (!native_entry || !entry_type || !is_a || !set_invisible_char || !is_a(native_entry, entry_type())) return false;
  set_invisible_char(native_entry, static_cast<unsigned char>(mask));
  return true;
}

}  // namespace platform
