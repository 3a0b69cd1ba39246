#include "agent_control/window_mode.h"

#include <exception>
#include <iostream>

#include "agent_control/native_controller_window.h"
#include "agent_control/window_module.h"
#include "common/path_text.h"
#include "common/text.h"
#include "platform/form_window.h"
#include "platform/loadable_module.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/single_instance.h"

namespace agent_control {
namespace {

int raise_requested(void* context) { return static_cast<platform::InstanceClaim*>(context)->raise_requested() ? 1 : 0; }

}  // namespace

std::filesystem::path window_module_path() {
  const auto executable = fileio::path_from_utf8(platform::processes().own_executable());
  return executable.parent_path() /
         fileio::path_from_utf8(KESU_WINDOW_MODULE_NAME + platform::module_file_extension());
}

int run_window_mode(const std::filesystem::path& state_dir, const std::optional<std::string>& server) {
  // A second window would show the settings it read at its start and undo
  // the first one's saves; the operator wants the first one back instead.
  const auto claim = platform::claim_instance(CONTROLLER_INSTANCE_NAME);
  if (!claim) {
    if (!platform::ask_holder_to_raise(CONTROLLER_INSTANCE_NAME)) {
      std::cerr << "kesu-agent: the controller window already runs in this session" << std::endl;
    }
    return 0;
  }
  // Where the system's own controls are the toolkit, the executable draws
  // the window itself: nothing more is mapped than it maps already.
  if (platform::native_forms_available()) {
    return run_native_window(state_dir, server, [&claim] { return claim->raise_requested(); });
  }
  KesuWindowEntry entry = nullptr;
  try {
    entry = reinterpret_cast<KesuWindowEntry>(
        platform::load_module_function(window_module_path(), KESU_WINDOW_ENTRY_NAME));
  } catch (const std::exception& e) {
    std::cerr << "kesu-agent: the controller window cannot be loaded: " << text::sanitize_utf8(e.what())
              << std::endl;
    return 1;
  }
  const std::string state = fileio::path_to_utf8(state_dir);
  const KesuWindowHost host{state.c_str(), raise_requested, claim.get(), server ? server->c_str() : nullptr};
  return entry(&host);
}

}  // namespace agent_control
