// HTTP through WinHTTP, configured the way a managed Windows PC is: the
// certificate store decides which servers are trusted (verification is never
// switched off), and the proxy comes from the proxy environment variables
// when set, otherwise from the user's system settings, auto-config script
// included.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/http_session.h"
#include "platform/program_environment.h"
#include "platform/win32/utf16.h"

#ifdef _MSC_VER
#pragma comment(lib, "winhttp.lib")
#endif

namespace platform {
namespace {

struct InternetCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

// Frees the strings WinHTTP allocates with GlobalAlloc.
struct GlobalText {
  LPWSTR text = nullptr;
  ~GlobalText() {
    if (text) GlobalFree(text);
  }
  std::wstring value() const { return text ? std::wstring(text) : std::wstring(); }
};

// The first set variable of `names`, non-empty.
std::optional<std::string> first_variable(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (auto value = environment_variable(name); value && !value->empty()) return value;
  }
  return std::nullopt;
}

// "http://user@host:port/" -> "host:port", the form WinHTTP takes.
std::wstring proxy_server_of(const std::string& variable) {
  std::string text = variable;
  if (const auto scheme = text.find("://"); scheme != std::string::npos) text = text.substr(scheme + 3);
  if (const auto at = text.rfind('@'); at != std::string::npos) text = text.substr(at + 1);
  if (const auto slash = text.find('/'); slash != std::string::npos) text.resize(slash);
  return win32::to_utf16(text);
}

// NO_PROXY's comma-separated hosts as WinHTTP's semicolon-separated bypass
// list; loopback never goes through a proxy.
std::wstring bypass_list() {
  std::string list = first_variable({"NO_PROXY", "no_proxy"}).value_or("");
  std::replace(list.begin(), list.end(), ',', ';');
  if (!list.empty()) list += ';';
  list += "<local>;localhost;127.0.0.1;[::1]";
  return win32::to_utf16(list);
}

struct ProxyChoice {
  DWORD access = WINHTTP_ACCESS_TYPE_NO_PROXY;
  std::wstring server;
  std::wstring bypass;
};

// Picks the proxy of one URL: the environment first, then the user's
// settings, then the auto-config script they name.
class ProxyResolver {
 public:
  ProxyChoice for_url(HINTERNET session, const std::wstring& url, bool https) {
    const auto variable = https ? first_variable({"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
                                : first_variable({"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"});
    if (variable) return {WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy_server_of(*variable), bypass_list()};

    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user = {};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&user)) return {};
    GlobalText auto_config{user.lpszAutoConfigUrl};
    GlobalText server{user.lpszProxy};
    GlobalText bypass{user.lpszProxyBypass};
    if (user.fAutoDetect || user.lpszAutoConfigUrl) {
      WINHTTP_AUTOPROXY_OPTIONS options = {};
      if (user.lpszAutoConfigUrl) {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = user.lpszAutoConfigUrl;
      } else {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
      }
      options.fAutoLogonIfChallenged = TRUE;
      WINHTTP_PROXY_INFO info = {};
      if (WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) {
        GlobalText script_server{info.lpszProxy};
        GlobalText script_bypass{info.lpszProxyBypass};
        if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy) {
          return {WINHTTP_ACCESS_TYPE_NAMED_PROXY, script_server.value(), script_bypass.value()};
        }
        return {};
      }
      // A script that cannot be fetched or run leaves the static settings.
    }
    if (user.lpszProxy) return {WINHTTP_ACCESS_TYPE_NAMED_PROXY, server.value(), bypass.value()};
    return {};
  }
};

// WinHTTP bounds each step rather than the whole exchange: each gets the
// connect-and-idle limit, or the total one when that is the only limit.
int step_timeout_ms(const HttpLimits& limits) {
  if (limits.connect_and_idle_ms > 0 && limits.total_ms > 0) {
    return static_cast<int>(std::min(limits.connect_and_idle_ms, limits.total_ms));
  }
  return static_cast<int>(limits.connect_and_idle_ms > 0 ? limits.connect_and_idle_ms : limits.total_ms);
}

[[noreturn]] void throw_transport_error(const char* step) {
  const DWORD code = GetLastError();
  throw HttpTransportError(std::string(step) + " failed (error " + std::to_string(code) + ")",
                           code == ERROR_WINHTTP_NAME_NOT_RESOLVED);
}

class WinHttpSession : public HttpSession {
 public:
  explicit WinHttpSession(const std::string& user_agent) {
    session_.reset(WinHttpOpen(win32::to_utf16(user_agent).c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session_) throw_transport_error("WinHttpOpen");
  }

  HttpReply perform(const HttpRequest& request) override {
    const std::wstring url = win32::to_utf16(request.url);
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) throw HttpTransportError("invalid URL");
    const bool https = parts.nScheme == INTERNET_SCHEME_HTTPS;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    InternetHandle connection(WinHttpConnect(session_.get(), host.c_str(), parts.nPort, 0));
    if (!connection) throw_transport_error("WinHttpConnect");
    InternetHandle handle(WinHttpOpenRequest(connection.get(), win32::to_utf16(request.method).c_str(),
                                             path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                             WINHTTP_DEFAULT_ACCEPT_TYPES, https ? WINHTTP_FLAG_SECURE : 0));
    if (!handle) throw_transport_error("WinHttpOpenRequest");
    const int step_ms = step_timeout_ms(request.limits);  // 0: no limit
    WinHttpSetTimeouts(handle.get(), step_ms, step_ms, step_ms, step_ms);

    const ProxyChoice proxy = proxies_.for_url(session_.get(), url, https);
    if (proxy.access == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
      WINHTTP_PROXY_INFO info = {};
      info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
      std::wstring server = proxy.server, bypass = proxy.bypass;
      info.lpszProxy = server.data();
      info.lpszProxyBypass = bypass.empty() ? nullptr : bypass.data();
      WinHttpSetOption(handle.get(), WINHTTP_OPTION_PROXY, &info, sizeof(info));
    }
    // The server's certificate is checked against the certificate store with
    // WinHTTP's defaults; no SECURITY_FLAG_IGNORE_* is ever set.

    std::wstring headers;
    for (const std::string& header : request.headers) headers += win32::to_utf16(header) + L"\r\n";
    const std::string body = request.body.value_or("");
    if (!WinHttpSendRequest(handle.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                            body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()),
                            static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0) ||
        !WinHttpReceiveResponse(handle.get(), nullptr)) {
      throw_transport_error("the request");
    }

    HttpReply reply;
    DWORD status = 0;
    DWORD size = sizeof(status);
    WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    reply.status = static_cast<long>(status);
    std::vector<char> chunk(16384);
    for (;;) {
      DWORD read = 0;
      if (!WinHttpReadData(handle.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &read)) {
        throw_transport_error("reading the reply");
      }
      if (read == 0) break;
      reply.body.append(chunk.data(), read);
    }
    return reply;
  }

 private:
  InternetHandle session_;
  ProxyResolver proxies_;
};

}  // namespace

std::unique_ptr<HttpSession> make_http_session(const std::string& user_agent) {
  return std::make_unique<WinHttpSession>(user_agent);
}

}  // namespace platform
