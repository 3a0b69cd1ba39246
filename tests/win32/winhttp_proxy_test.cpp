// WinHTTP as a managed PC has it: a proxy from the settings that asks for
// authentication gets the user's Windows logon, and failures come back in
// words (a refused certificate names what was wrong with it).
#include "../support/raw_http_peer.h"

#include <gtest/gtest.h>

#include <winhttp.h>

#include <mutex>

#include "platform/http_session.h"
#include "platform/win32/winhttp_failures.h"

namespace {

using testsupport::RawHttpPeer;

// Sets an environment variable for the test's span.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~ScopedVariable() { SetEnvironmentVariableW(name_, nullptr); }

 private:
  const wchar_t* name_;
};

// A proxy that asks for authentication with the schemes given, and lets a
// request through once it carries a Proxy-Authorization.
struct AuthenticatingProxy {
  explicit AuthenticatingProxy(std::string schemes) : schemes(std::move(schemes)) {}

  std::string schemes;
  std::mutex mutex;
  std::vector<std::string> requests;
  RawHttpPeer peer{[this](RawHttpPeer::Connection& connection) {
    for (;;) {
      const std::string request = connection.read_request();
      if (request.empty()) return;
      {
        std::lock_guard lock(mutex);
        requests.push_back(request);
      }
      if (request.find("Proxy-Authorization:") == std::string::npos) {
        if (!connection.send("HTTP/1.1 407 Proxy Authentication Required\r\n" + schemes +
                             "Content-Length: 0\r\nConnection: keep-alive\r\n\r\n")) {
          return;
        }
        continue;
      }
      connection.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
      return;
    }
  }};
  std::wstring address() const { return L"http://127.0.0.1:" + std::to_wstring(peer.port()); }
};

platform::HttpReply get_through(AuthenticatingProxy& proxy) {
  ScopedVariable variable(L"HTTP_PROXY", proxy.address());
  return platform::make_http_session("test")->perform(
      {"GET", "http://cp.kesu.test/api/agents/heartbeat", {}, std::nullopt, {15000, 10000, 0}});
}

TEST(WinHttpProxy, AProxyAskingForAWindowsLogonIsAskedAgainWithTheUsersOwn) {
  AuthenticatingProxy proxy("Proxy-Authenticate: Negotiate\r\nProxy-Authenticate: NTLM\r\n");
  const platform::HttpReply reply = get_through(proxy);
  std::lock_guard lock(proxy.mutex);
  // Once more after the challenge, and no more.
  ASSERT_EQ(proxy.requests.size(), 2u);
  EXPECT_EQ(proxy.requests[0].find("Proxy-Authorization:"), std::string::npos);
  const std::string& answer = proxy.requests[1];
  const bool logon = answer.find("Proxy-Authorization: Negotiate ") != std::string::npos ||
                     answer.find("Proxy-Authorization: NTLM ") != std::string::npos;
  // Windows sends the logon's first token; a Wine without an NTLM helper
  // sends none, and the proxy's second 407 is the reply.
  EXPECT_EQ(reply.status, logon ? 200 : 407) << answer;
}

TEST(WinHttpProxy, AProxyThatWantsAPasswordGetsNoneAndIts407IsTheReply) {
  AuthenticatingProxy proxy("Proxy-Authenticate: Basic realm=\"office\"\r\n");
  EXPECT_EQ(get_through(proxy).status, 407);
  std::lock_guard lock(proxy.mutex);
  ASSERT_EQ(proxy.requests.size(), 1u);
}

TEST(WinHttpFailures, ARefusedCertificateSaysWhatWasWrongWithIt) {
  struct Case {
    DWORD flags;
    const char* words;
  };
  const Case cases[] = {
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "its issuer is not trusted by this PC's certificate store"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID | WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID,
       "it was issued for another host name; it has expired or is not valid yet"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "it has been revoked"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::win32::winhttp_failure_text("the request", ERROR_WINHTTP_SECURE_FAILURE, c.flags),
              std::string("the request failed: the server's certificate was refused: ") + c.words + " (error 12175)");
  }
  // Other failures are named too.
  const std::string unresolved = platform::win32::winhttp_failure_text("the request", ERROR_WINHTTP_NAME_NOT_RESOLVED, 0);
  EXPECT_EQ(unresolved, "the request failed: the server's name could not be resolved (error 12007)");
}

}  // namespace
