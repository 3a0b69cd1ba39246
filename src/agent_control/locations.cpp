#include "agent_control/locations.h"

#include "common/path_text.h"
#include "common/text.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/program_environment.h"

namespace agent_control {

std::filesystem::path packaged_state_dir() {
  const auto local = platform::environment_variable("LOCALAPPDATA");
  // Set but empty counts as unset: an empty base would make the folder relative.
  const std::filesystem::path base =
      local && !local->empty() ? fileio::path_from_utf8(*local) : platform::home_folder();
  return base / "Kesu-Agent";
}

std::filesystem::path development_state_dir() {
  return fileio::path_from_utf8(self_command().front()).parent_path() / "data";
}

std::filesystem::path default_state_dir() {
// The installer's copy of the program compiles this file again with
// KESU_PACKAGED_PROGRAM, whatever the build's setting.
#if KESU_PACKAGED || defined(KESU_PACKAGED_PROGRAM)
  return packaged_state_dir();
#else
  return development_state_dir();
#endif
}

std::filesystem::path resolve_state_dir(const std::optional<std::string>& given) {
  const std::filesystem::path chosen = given ? fileio::path_from_utf8(*given) : default_state_dir();
  auto resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(chosen));
  // "dir/" names the same folder as "dir"; keep its name as the last component.
  if (!resolved.has_filename() && resolved.has_relative_path()) resolved = resolved.parent_path();
  return resolved;
}

std::vector<std::string> self_command() { return {platform::processes().own_executable()}; }

std::filesystem::path agent_log_path(const std::filesystem::path& state_dir) {
  const std::string last = fileio::path_to_utf8(state_dir.filename());
  const auto folder = text::iequals_ascii(last, "data") ? state_dir.parent_path() / "logs" : state_dir / "logs";
  return folder / "agent.log";
}

}  // namespace agent_control
