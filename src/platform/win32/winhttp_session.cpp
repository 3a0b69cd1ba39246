// HTTP through WinHTTP, configured the way a managed Windows PC is: the
// certificate store decides which servers are trusted (verification is never
// switched off), and the proxy comes from the proxy environment variables
// when set, otherwise from the user's system settings, auto-config script
// included. No redirect is followed. The proxy chosen for a server is
// remembered for a few minutes (working it out may run an auto-config
// script); a proxy that asks for authentication (407) gets the user's own
// Windows logon, as the PC's other programs give it.
//
// WinHTTP's own time-outs bound each step, not the exchange, so requests
// run asynchronously: every step is awaited with what is left of the whole
// exchange, and a request that outlives it is cancelled by closing its
// handle, the one way WinHTTP supports.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <mutex>
#include <memory>
#include <vector>

#include "platform/decision_cache.h"
#include "platform/http_session.h"
#include "platform/program_environment.h"
#include "platform/win32/utf16.h"
#include "platform/win32/winhttp_failures.h"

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

// How long a server's proxy is remembered: a change of the PC's proxy
// settings is followed within this time.
constexpr double kProxyKeepSeconds = 300;

// Picks the proxy of one URL: the environment first, then the user's
// settings, then the auto-config script they name. The choice is
// remembered per server (scheme, host and port), failures of the script
// included, so that a missing WPAD host or a dead script host costs its
// seconds once per few minutes, not once per request.
class ProxyResolver {
 public:
  ProxyChoice for_url(HINTERNET session, const std::wstring& url, bool https, const std::wstring& origin) {
    return decisions_.get(win32::to_utf8(origin), [&] { return decide(session, url, https); });
  }

 private:
  ProxyChoice decide(HINTERNET session, const std::wstring& url, bool https) {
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

  DecisionCache<ProxyChoice> decisions_{kProxyKeepSeconds};
};

[[noreturn]] void throw_transport_error(const char* step, DWORD code, DWORD certificate_flags = 0) {
  throw HttpTransportError(win32::winhttp_failure_text(step, code, certificate_flags),
                           code == ERROR_WINHTTP_NAME_NOT_RESOLVED);
}

[[noreturn]] void throw_transport_error(const char* step) { throw_transport_error(step, GetLastError()); }

std::string too_large(std::size_t limit) { return "the reply is larger than " + std::to_string(limit) + " bytes"; }

constexpr DWORD kReadChunk = 16384;
// How long a cancelled request may take to let go of its handle.
constexpr DWORD kCloseWaitMs = 10000;

// One request's side of WinHTTP's callbacks: the outcome of the step last
// started, and the buffer a read fills. WinHTTP may call back until it
// says the request handle is closing, so this lives until then.
class Exchange {
 public:
  Exchange() : step_done_(CreateEventW(nullptr, FALSE, FALSE, nullptr)), closed_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!step_done_ || !closed_) throw_transport_error("CreateEvent");
  }
  ~Exchange() {
    CloseHandle(step_done_);
    CloseHandle(closed_);
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  void on_status(DWORD status, void* info, DWORD length) {
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        finish_step(0, 0);
        break;
      case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        finish_step(0, *static_cast<DWORD*>(info));
        break;
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        finish_step(0, length);
        break;
      case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
        // Told before the step fails with ERROR_WINHTTP_SECURE_FAILURE.
        certificate_flags_ |= *static_cast<DWORD*>(info);
        break;
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        finish_step(static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError, 0);
        break;
      case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        SetEvent(closed_);
        break;
      default:
        break;
    }
  }

  // Waits up to `ms` for the step started last; false when the time ran
  // out. A failed step throws.
  bool await_step(const char* step, DWORD ms) {
    if (WaitForSingleObject(step_done_, ms) != WAIT_OBJECT_0) return false;
    if (error_ != 0) throw_transport_error(step, error_, certificate_flags_);
    return true;
  }
  DWORD bytes() const { return bytes_; }
  char* buffer() { return buffer_; }
  bool await_closed(DWORD ms) { return WaitForSingleObject(closed_, ms) == WAIT_OBJECT_0; }

 private:
  void finish_step(DWORD error, DWORD bytes) {
    error_ = error;
    bytes_ = bytes;
    SetEvent(step_done_);  // publishes the two values to the waiting thread
  }

  HANDLE step_done_;
  HANDLE closed_;
  DWORD error_ = 0;
  DWORD bytes_ = 0;
  DWORD certificate_flags_ = 0;
  char buffer_[kReadChunk];
};

void CALLBACK on_request_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  // Only request handles carry an Exchange; connection handles have none.
  if (context != 0) reinterpret_cast<Exchange*>(context)->on_status(status, info, length);
}

// A request handle and its Exchange: closing the handle cancels what is
// pending, and the Exchange goes only once WinHTTP has let go of it (were
// it never to, it is left allocated rather than freed under WinHTTP).
class Request {
 public:
  Request(HINTERNET handle, std::unique_ptr<Exchange> exchange) : handle_(handle), exchange_(std::move(exchange)) {}
  ~Request() {
    if (!handle_) return;
    WinHttpCloseHandle(handle_);
    if (!exchange_->await_closed(kCloseWaitMs)) exchange_.release();
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  HINTERNET get() const { return handle_; }
  Exchange& exchange() { return *exchange_; }

 private:
  HINTERNET handle_;
  std::unique_ptr<Exchange> exchange_;
};

// What is left of the exchange's time: the smaller of the wait-for-data
// limit and the rest of the total one (each 0 for none).
class Deadline {
 public:
  explicit Deadline(const HttpLimits& limits) : limits_(limits), started_(GetTickCount64()) {}

  DWORD step_ms() const {
    ULONGLONG ms = limits_.connect_and_idle_ms > 0 ? static_cast<ULONGLONG>(limits_.connect_and_idle_ms) : INFINITE;
    if (limits_.total_ms > 0) {
      const ULONGLONG spent = GetTickCount64() - started_;
      const ULONGLONG total = static_cast<ULONGLONG>(limits_.total_ms);
      ms = std::min(ms, spent >= total ? 0 : total - spent);
    }
    return static_cast<DWORD>(std::min<ULONGLONG>(ms, INFINITE));
  }

  // Awaits the step started last within what is left.
  void await(Exchange& exchange, const char* step) const {
    if (!exchange.await_step(step, step_ms())) {
      throw HttpTransportError(std::string(step) + " timed out");
    }
  }

 private:
  HttpLimits limits_;
  ULONGLONG started_;
};

// WinHTTP's own per-step time-outs: the wait-for-data limit, else the
// total one (0: none).
int step_timeout_ms(const HttpLimits& limits) {
  if (limits.connect_and_idle_ms > 0 && limits.total_ms > 0) {
    return static_cast<int>(std::min(limits.connect_and_idle_ms, limits.total_ms));
  }
  return static_cast<int>(limits.connect_and_idle_ms > 0 ? limits.connect_and_idle_ms : limits.total_ms);
}

// The Content-Length the server announced; absent when it gave none.
std::optional<unsigned long long> announced_length(HINTERNET request) {
  wchar_t text[32] = {};
  DWORD size = sizeof(text);
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  wchar_t* end = nullptr;
  const unsigned long long length = std::wcstoull(text, &end, 10);
  if (end == text) return std::nullopt;
  return length;
}

class WinHttpSession : public HttpSession {
 public:
  explicit WinHttpSession(const std::string& user_agent) : agent_(win32::to_utf16(user_agent)) {
    const std::wstring& agent = agent_;
    // Proxy look-ups (an auto-config script may be fetched) stay synchronous.
    proxy_session_.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
    if (!proxy_session_) throw_transport_error("WinHttpOpen");
  }

  HttpReply perform(const HttpRequest& request) override {
    const Deadline deadline(request.limits);
    const std::wstring url = win32::to_utf16(request.url);
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) throw HttpTransportError("invalid URL");
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
      throw HttpTransportError("only http and https URLs are supported");
    }
    const bool https = parts.nScheme == INTERNET_SCHEME_HTTPS;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    const std::wstring origin =
        std::wstring(https ? L"https://" : L"http://") + host + L":" + std::to_wstring(parts.nPort);
    const ProxyChoice proxy = proxies_.for_url(proxy_session_.get(), url, https, origin);

    // WinHTTP reads the body until the send completes, or until a cancelled
    // request lets go of its handle: it outlives the request below.
    const std::string body = request.body.value_or("");
    InternetHandle connection(WinHttpConnect(session_for(proxy), host.c_str(), parts.nPort, 0));
    if (!connection) throw_transport_error("WinHttpConnect");
    HINTERNET opened = WinHttpOpenRequest(connection.get(), win32::to_utf16(request.method).c_str(), path.c_str(),
                                          nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                          https ? WINHTTP_FLAG_SECURE : 0);
    if (!opened) throw_transport_error("WinHttpOpenRequest");
    Request handle(opened, std::make_unique<Exchange>());
    Exchange& exchange = handle.exchange();
    // Set before anything can fail, so that closing the handle is always
    // told to this exchange.
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&exchange);
    if (!WinHttpSetOption(handle.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context))) {
      throw_transport_error("WinHttpSetOption");
    }
    const int step_ms = step_timeout_ms(request.limits);  // 0: no limit
    WinHttpSetTimeouts(handle.get(), step_ms, step_ms, step_ms, step_ms);
    // A redirect comes back as the reply: Authorization and API keys must
    // never follow it to a host the caller did not name.
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(handle.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof(never));
    DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(handle.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof(no_redirects));

    // The server's certificate is checked against the certificate store with
    // WinHTTP's defaults; no SECURITY_FLAG_IGNORE_* is ever set.

    std::wstring headers;
    for (const std::string& header : request.headers) headers += win32::to_utf16(header) + L"\r\n";
    DWORD status = send(handle, headers, body, context, deadline);
    if (status == HTTP_STATUS_PROXY_AUTH_REQ && answer_proxy_challenge(handle.get())) {
      status = send(handle, headers, body, context, deadline);
    }

    HttpReply reply;
    reply.status = static_cast<long>(status);
    const std::size_t limit = request.limits.max_reply_bytes;
    if (const auto announced = announced_length(handle.get()); limit > 0 && announced && *announced > limit) {
      throw HttpTransportError(too_large(limit));
    }
    for (;;) {
      if (!WinHttpQueryDataAvailable(handle.get(), nullptr)) throw_transport_error("reading the reply");
      deadline.await(exchange, "reading the reply");
      if (exchange.bytes() == 0) break;
      if (!WinHttpReadData(handle.get(), exchange.buffer(), std::min(exchange.bytes(), kReadChunk), nullptr)) {
        throw_transport_error("reading the reply");
      }
      deadline.await(exchange, "reading the reply");
      const DWORD read = exchange.bytes();
      if (read == 0) break;
      if (limit > 0 && reply.body.size() + read > limit) throw HttpTransportError(too_large(limit));
      reply.body.append(exchange.buffer(), read);
    }
    return reply;
  }

 private:
  // The asynchronous session that goes through `proxy`, opened on first
  // use: one per proxy, each keeping its own connections.
  HINTERNET session_for(const ProxyChoice& proxy) {
    const bool named = proxy.access == WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    const std::wstring key = named ? proxy.server + L"|" + proxy.bypass : L"";
    std::lock_guard lock(sessions_mutex_);
    InternetHandle& session = sessions_[key];
    if (session) return session.get();
    session.reset(WinHttpOpen(agent_.c_str(), named ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
                              named ? proxy.server.c_str() : WINHTTP_NO_PROXY_NAME,
                              named && !proxy.bypass.empty() ? proxy.bypass.c_str() : WINHTTP_NO_PROXY_BYPASS,
                              WINHTTP_FLAG_ASYNC));
    if (!session) throw_transport_error("WinHttpOpen");
    if (WinHttpSetStatusCallback(session.get(), on_request_status,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES |
                                     WINHTTP_CALLBACK_FLAG_SECURE_FAILURE,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
      const DWORD code = GetLastError();
      session.reset();
      throw_transport_error("WinHttpSetStatusCallback", code);
    }
    return session.get();
  }

  // Sends the request (again) and waits for the reply's head; its status.
  static DWORD send(Request& handle, const std::wstring& headers, const std::string& body, DWORD_PTR context,
                    const Deadline& deadline) {
    Exchange& exchange = handle.exchange();
    if (!WinHttpSendRequest(handle.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                            body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()),
                            static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), context)) {
      throw_transport_error("the request");
    }
    deadline.await(exchange, "the request");
    if (!WinHttpReceiveResponse(handle.get(), nullptr)) throw_transport_error("the request");
    deadline.await(exchange, "the request");
    DWORD status = 0;
    DWORD size = sizeof(status);
    WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    return status;
  }

  // A proxy of the PC's asks for authentication: answer with the user's
  // own Windows logon (Negotiate, else NTLM; the schemes that can use it),
  // once. False when the proxy offers neither, and its 407 is the reply.
  static bool answer_proxy_challenge(HINTERNET request) {
    DWORD supported = 0, first = 0, target = 0;
    if (!WinHttpQueryAuthSchemes(request, &supported, &first, &target) || target != WINHTTP_AUTH_TARGET_PROXY) {
      return false;
    }
    DWORD scheme = 0;
    if (supported & WINHTTP_AUTH_SCHEME_NEGOTIATE) {
      scheme = WINHTTP_AUTH_SCHEME_NEGOTIATE;
    } else if (supported & WINHTTP_AUTH_SCHEME_NTLM) {
      scheme = WINHTTP_AUTH_SCHEME_NTLM;
    } else {
      return false;
    }
    // The logon goes to the proxy the user's own settings named; the default
    // policy would keep it from a proxy outside the intranet zone.
    DWORD policy = WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW;
    WinHttpSetOption(request, WINHTTP_OPTION_AUTOLOGON_POLICY, &policy, sizeof(policy));
    return WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme, nullptr, nullptr, nullptr) != FALSE;
  }

  std::wstring agent_;
  std::mutex sessions_mutex_;
  std::map<std::wstring, InternetHandle> sessions_;
  InternetHandle proxy_session_;
  ProxyResolver proxies_;
};

}  // namespace

std::unique_ptr<HttpSession> make_http_session(const std::string& user_agent) {
  return std::make_unique<WinHttpSession>(user_agent);
}

}  // namespace platform
