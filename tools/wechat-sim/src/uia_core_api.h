#pragma once
// The two UI Automation core calls a provider host needs. MinGW has no
// import library for uiautomationcore.dll, so they are looked up in the
// DLL once, on first use.
#include "uia_provider_interfaces.h"

namespace wechat_sim {

struct UiaCoreApi {
  // UiaReturnRawElementProvider: the answer to WM_GETOBJECT.
  LRESULT(WINAPI* return_raw_element_provider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*) = nullptr;
  // UiaHostProviderFromHwnd: the window's own provider, the host of a
  // fragment root.
  HRESULT(WINAPI* host_provider_from_hwnd)(HWND, IRawElementProviderSimple**) = nullptr;

  // Both null when the DLL or a call is missing.
  static const UiaCoreApi& get();
};

}  // namespace wechat_sim
