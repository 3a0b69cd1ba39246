#include "platform/win32/uia_failures.h"

#include <cstdio>

#include "platform/uia.h"

namespace platform::win32 {
namespace {

constexpr HRESULT hr(unsigned long value) { return static_cast<HRESULT>(value); }

// A vanished element, its destroyed window or its ended program answer any
// of these, depending on where the call was when it noticed.
constexpr HRESULT kGone[] = {
    hr(0x80040201),  // UIA_E_ELEMENTNOTAVAILABLE
    hr(0x80004005),  // E_FAIL
    hr(0x80070578),  // HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE)
    hr(0x800401FD),  // CO_E_OBJNOTCONNECTED
    hr(0x80010108),  // RPC_E_DISCONNECTED
    hr(0x80010007),  // RPC_E_SERVER_DIED
    hr(0x80010012),  // RPC_E_SERVER_DIED_DNE
    hr(0x800706BA),  // RPC_S_SERVER_UNAVAILABLE
    hr(0x800706BE),  // RPC_S_CALL_FAILED
    hr(0x800706BF),  // RPC_S_CALL_FAILED_DNE
};
constexpr HRESULT kTimedOut[] = {
    hr(0x80131505),  // UIA_E_TIMEOUT
    hr(0x8001011F),  // RPC_E_TIMEOUT
};

}  // namespace

UiaFailure classify_uia_failure(HRESULT result) {
  if (result == E_NOTIMPL) return UiaFailure::not_implemented;
  for (HRESULT gone : kGone) {
    if (result == gone) return UiaFailure::gone;
  }
  for (HRESULT timed_out : kTimedOut) {
    if (result == timed_out) return UiaFailure::timed_out;
  }
  return UiaFailure::other;
}

std::string hresult_text(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return code;
}

void fail_uia_call(HRESULT result, const char* what) {
  const std::string detail = std::string(what) + " (" + hresult_text(result) + ")";
  switch (classify_uia_failure(result)) {
    case UiaFailure::gone:
      throw uia::ElementNotAvailable("element is not available: " + detail);
    case UiaFailure::timed_out:
      throw uia::Timeout("UI Automation timed out: " + detail);
    case UiaFailure::not_implemented:
      throw uia::NotImplemented("UI Automation client does not implement " + detail);
    case UiaFailure::other:
      break;
  }
  throw uia::Error(std::string(what) + " failed: " + hresult_text(result));
}

}  // namespace platform::win32
