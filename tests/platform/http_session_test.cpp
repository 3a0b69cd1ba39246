// The HTTP session (libcurl here) against a peer that sends raw bytes:
// what it refuses to follow, to speak and to read.
#include "platform/http_session.h"

// Relative, and before anything that may include windows.h: the Windows
// test program builds this file too, over Winsock.
#include "../support/raw_http_peer.h"

#include <gtest/gtest.h>

namespace {

using testsupport::RawHttpPeer;

std::string failure_of(const platform::HttpRequest& request) {
  try {
    platform::make_http_session("test")->perform(request);
  } catch (const platform::HttpTransportError& e) {
    return e.what();
  }
  return "(no failure)";
}

platform::HttpRequest get(const std::string& url, platform::HttpLimits limits = {5000, 5000, 0}) {
  return {"GET", url, {"Authorization: Bearer secret-token"}, std::nullopt, limits};
}

TEST(HttpSession, ARedirectIsTheReplyAndItsTargetIsNeverAsked) {
  RawHttpPeer elsewhere([](RawHttpPeer::Connection& c) {
    c.read_request();
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  const std::string location = elsewhere.url("/steal");
  RawHttpPeer server([&](RawHttpPeer::Connection& c) {
    c.read_request();
    c.send("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
  });
  const platform::HttpReply reply = platform::make_http_session("test")->perform(get(server.url("/api")));
  EXPECT_EQ(reply.status, 302);
  EXPECT_EQ(elsewhere.connections(), 0) << "the token went to the host the redirect named";
}

TEST(HttpSession, OnlyHttpAndHttpsAreSpoken) {
  RawHttpPeer server([](RawHttpPeer::Connection& c) { c.send("220 ftp ready\r\n"); });
  for (const std::string& url : {std::string("file:///etc/hostname"), "ftp://127.0.0.1:" + std::to_string(server.port()) + "/",
                                 std::string("gopher://127.0.0.1/")}) {
    EXPECT_NE(failure_of(get(url)), "(no failure)") << url;
  }
  EXPECT_EQ(server.connections(), 0);
}

TEST(HttpSession, ARepliesBodyPastItsLimitIsRefusedWhileItIsRead) {
  const std::string big(256 * 1024, 'x');
  struct Case {
    const char* name;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"announced", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40000\r\n" + big + "\r\n0\r\n\r\n"},
      {"until closed", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big},
  };
  for (const Case& c : cases) {
    RawHttpPeer server([&](RawHttpPeer::Connection& connection) {
      connection.read_request();
      connection.send(c.reply);
    });
    EXPECT_EQ(failure_of(get(server.url(), {5000, 5000, 64 * 1024})), "the reply is larger than 65536 bytes") << c.name;
    // At the limit exactly it is read.
    EXPECT_EQ(platform::make_http_session("test")->perform(get(server.url(), {5000, 5000, big.size()})).body, big)
        << c.name;
  }
}

TEST(HttpSession, TheWholeExchangeEndsAtItsTotalLimitHoweverTheBytesTrickle) {
  RawHttpPeer server([](RawHttpPeer::Connection& c) {
    c.read_request();
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n");
    c.trickle(std::string(400, 'x'), std::chrono::milliseconds(50));  // 20 s in all, a byte every 50 ms
  });
  EXPECT_NE(failure_of(get(server.url(), {300, 5000, 0})), "(no failure)");
}

}  // namespace

// A reply whose first header line is folded (starts with a space), after a
// reply with headers on the same session: the client must not carry the
// earlier reply's header state into the new one.
TEST(HttpSession, AFoldedFirstHeaderAfterAnEarlierReplyIsReadSafely) {
  int served = 0;
  RawHttpPeer server([&](RawHttpPeer::Connection& c) {
    c.read_request();
    if (served++ == 0) {
      c.send("HTTP/1.1 200 OK\r\nX-Long-Header-Name: abcdefghijklmnopqrstuvwxyz0123456789\r\nContent-Length: 2\r\n\r\n{}");
    } else {
      c.send("HTTP/1.1 410 Gone\r\n :folded\r\n\r\n{}");
    }
  });
  auto session = platform::make_http_session("test");
  EXPECT_EQ(session->perform(get(server.url())).status, 200);
  try {
    session->perform(get(server.url()));
  } catch (const platform::HttpTransportError&) {
    // Refusing the malformed reply is as good as reading it.
  }
}
