#pragma once
// The UI Automation provider side as the host serves it. Wine's development
// headers give the core provider interfaces and the UIA_* ids (MinGW's own
// core API header does not compile as C++). The pattern provider
// interfaces are in neither, so they are declared here in their documented
// method order with their documented interface ids.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#if defined(_MSC_VER)
#include <UIAutomation.h>
#else
#include <wine/windows/uiautomationcore.h>
#include <wine/windows/uiautomationclient.h>
#include <wine/windows/uiautomationcoreapi.h>
#include "platform/win32/uia_ids.h"
#endif

namespace wechat_sim {

// Interface ids as documented; kept here so no import library has to
// supply them.
constexpr IID kIidRawElementProviderSimple = {0xd6dd68d1, 0x86fd, 0x4332, {0x86, 0x66, 0x9a, 0xbe, 0xde, 0xa2, 0xd2, 0x4c}};
constexpr IID kIidRawElementProviderFragment = {0xf7063da8, 0x8359, 0x439c, {0x92, 0x97, 0xbb, 0xc5, 0x29, 0x9a, 0x7d, 0x87}};
constexpr IID kIidRawElementProviderFragmentRoot = {0x620ce2a5, 0xab8f, 0x40a9, {0x86, 0xcb, 0xde, 0x3c, 0x75, 0x59, 0x9b, 0x58}};
constexpr IID kIidSelectionItemProvider = {0x2acad808, 0xb2d4, 0x452d, {0xa4, 0x07, 0x91, 0xff, 0x1a, 0xd1, 0x67, 0xb2}};
constexpr IID kIidValueProvider = {0xc7935180, 0x6fb3, 0x4201, {0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a}};
constexpr IID kIidToggleProvider = {0x56d00bd0, 0xc4f4, 0x433c, {0xa8, 0x36, 0x1a, 0x52, 0xa5, 0x7e, 0x08, 0x92}};

constexpr PATTERNID kSelectionItemPattern = platform::win32::pattern_id::kSelectionItem;
constexpr PATTERNID kValuePattern = platform::win32::pattern_id::kValue;
constexpr PATTERNID kTogglePattern = platform::win32::pattern_id::kToggle;

// Failures a provider reports (UIA_E_*).
constexpr HRESULT kElementNotAvailable = static_cast<HRESULT>(0x80040201);
constexpr HRESULT kInvalidOperation = static_cast<HRESULT>(0x80131509);

struct ISelectionItemProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Select() = 0;
  virtual HRESULT STDMETHODCALLTYPE AddToSelection() = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFromSelection() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsSelected(BOOL* selected) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectionContainer(IRawElementProviderSimple** container) = 0;
};

struct IValueProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* read_only) = 0;
};

struct IToggleProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Toggle() = 0;
  // ToggleState: 0 off, 1 on, 2 indeterminate.
  virtual HRESULT STDMETHODCALLTYPE get_ToggleState(int* state) = 0;
};

}  // namespace wechat_sim
