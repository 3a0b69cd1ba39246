#pragma once
// WinHTTP's failures in words: the system's text for its error codes, and
// for a refused server certificate what was wrong with it, so that an
// operator reads "its issuer is not trusted" instead of "error 12175".
#include <windows.h>

#include <string>

namespace platform::win32 {

// The certificate problems WinHTTP reports (WINHTTP_CALLBACK_STATUS_FLAG_*
// of a secure failure), joined by "; "; "" for none.
std::string certificate_problems(DWORD flags);

// "<step> failed: <what> (error <code>)"; a secure failure names the
// certificate problems among `certificate_flags`.
std::string winhttp_failure_text(const char* step, DWORD code, DWORD certificate_flags);

}  // namespace platform::win32
