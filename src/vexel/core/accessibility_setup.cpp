#include "vexel/core/accessibility_setup.h"

#include <cstdint>
#include <memory>
#include <variant>

#include "platform/desktop.h"
#include "platform/platform.h"
#include "vexel/core/errors.h"

namespace vexel {

bool ensure_screen_reader_flag() {
  auto& desktop = platform::desktop();
  if (desktop.screen_reader_flag()) return false;
  desktop.set_screen_reader_flag(true);
  return true;
}

RegistryCheckResult check_and_fix_registry() {
  try {
    // The key handle closes when `key` goes, on every path.
    std::unique_ptr<platform::RegistryKey> key = platform::desktop().open_user_key(NARRATOR_KEY, true);
    const auto value = key->query_value(NARRATOR_RUNNING_STATE);
    if (!value) {
      key->set_dword(NARRATOR_RUNNING_STATE, 1);
      return RegistryCheckResult::created_missing;
    }
    const auto* number = std::get_if<std::uint32_t>(&*value);
    if (number && *number == 0) {
      key->set_dword(NARRATOR_RUNNING_STATE, 1);
      return RegistryCheckResult::fixed_zero;
    }
    return RegistryCheckResult::unchanged;
  } catch (const platform::RegistryAccessError& e) {
    if (e.access_denied()) throw RegistryError(std::string("访问注册表时权限被拒绝: ") + e.what());
    throw RegistryError(std::string("访问注册表失败: ") + e.what());
  } catch (const std::exception& e) {
    throw RegistryError(std::string("访问注册表失败: ") + e.what());
  }
}

}  // namespace vexel
