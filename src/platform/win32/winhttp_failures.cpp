#include "platform/win32/winhttp_failures.h"

#include <winhttp.h>

#include <string_view>

#include "platform/win32/utf16.h"

namespace platform::win32 {
namespace {

// WinHTTP's codes are not the system's: their texts live in winhttp.dll.
std::string winhttp_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS,
                     GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length && buffer ? std::wstring(buffer, length) : L"";
  if (buffer) LocalFree(buffer);
  while (!text.empty() && std::wstring_view(L"\r\n .").find(text.back()) != std::wstring_view::npos) text.pop_back();
  return to_utf8(text);
}

// The failures an operator meets most, in the product's words.
std::string common_failure(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
      return "no answer in time";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "the server's name could not be resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "the server could not be reached";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "the connection was cut";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "the server's answer could not be read";
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
      return "the server asks for a client certificate";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return "the secure channel could not be set up";
    default:
      return "";
  }
}

}  // namespace

std::string certificate_problems(DWORD flags) {
  struct Problem {
    DWORD flag;
    const char* words;
  };
  static const Problem kProblems[] = {
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "its issuer is not trusted by this PC's certificate store"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "it was issued for another host name"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, "it has expired or is not valid yet"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "it has been revoked"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "whether it was revoked could not be checked"},
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "it is malformed"},
      {WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR, "the secure channel could not be set up"},
  };
  std::string text;
  for (const Problem& problem : kProblems) {
    if (!(flags & problem.flag)) continue;
    if (!text.empty()) text += "; ";
    text += problem.words;
  }
  return text;
}

std::string winhttp_failure_text(const char* step, DWORD code, DWORD certificate_flags) {
  std::string what;
  if (code == ERROR_WINHTTP_SECURE_FAILURE) {
    const std::string problems = certificate_problems(certificate_flags);
    what = "the server's certificate was refused";
    if (!problems.empty()) what += ": " + problems;
  } else {
    what = common_failure(code);
    if (what.empty()) what = winhttp_text(code);
    if (what.empty()) what = "WinHTTP reported an error";
  }
  return std::string(step) + " failed: " + what + " (error " + std::to_string(code) + ")";
}

}  // namespace platform::win32
