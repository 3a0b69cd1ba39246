/*
 * Resolves two UI Automation functions at run time into one static table, filled on the first
 * call. The DLL is never unloaded, so the pointers stay valid until the process ends.
 */
#include "uia_core_api.h"

namespace wechat_sim {

const UiaCoreApi& UiaCoreApi::get() {
  static const UiaCoreApi api = [] {
    UiaCoreApi loaded;
    HMODULE module = LoadLibraryW(L"uiautomationcore.dll");
    if (!module) return loaded;
    loaded.return_raw_element_provider = reinterpret_cast<decltype(loaded.return_raw_element_provider)>(
        reinterpret_cast<void*>(GetProcAddress(module, "UiaReturnRawElementProvider")));
    loaded.host_provider_from_hwnd = reinterpret_cast<decltype(loaded.host_provider_from_hwnd)>(
        reinterpret_cast<void*>(GetProcAddress(module, "UiaHostProviderFromHwnd")));
    // One function without the other counts as none, so callers need test only one pointer.
    if (!loaded.return_raw_element_provider || !loaded.host_provider_from_hwnd) return UiaCoreApi{};
    return loaded;
  }();
  return api;
}

}  // namespace wechat_sim
