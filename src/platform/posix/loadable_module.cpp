#include "platform/loadable_module.h"

#include <dlfcn.h>

#include <stdexcept>

namespace platform {

std::string module_file_extension() { return ".so"; }

void* load_module_function(const std::filesystem::path& path, const std::string& name) {
  // RTLD_LOCAL: the module's own symbols stay its own.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* reason = ::dlerror();
    throw std::runtime_error(reason ? reason : "cannot load " + path.string());
  }
  ::dlerror();
  void* function = ::dlsym(module, name.c_str());
  if (!function) throw std::runtime_error(path.string() + " has no function " + name);
  return function;
}

}  // namespace platform
