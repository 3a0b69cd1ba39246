#pragma once
// What a failed UI Automation call means, as the product's errors: the
// element (or its window, or its program) has gone; the client timed out;
// the client does not implement the call; anything else.
#include <windows.h>

#include <string>

namespace platform::win32 {

enum class UiaFailure { gone, timed_out, not_implemented, other };

UiaFailure classify_uia_failure(HRESULT hr);
// "0x80004005".
std::string hresult_text(HRESULT hr);

// Throws uia::ElementNotAvailable, uia::Timeout, uia::NotImplemented or
// uia::Error for a failed call `what`.
[[noreturn]] void fail_uia_call(HRESULT hr, const char* what);
inline void check_uia_call(HRESULT hr, const char* what) {
  if (FAILED(hr)) fail_uia_call(hr, what);
}
inline bool not_implemented(HRESULT hr) { return hr == E_NOTIMPL; }

}  // namespace platform::win32
