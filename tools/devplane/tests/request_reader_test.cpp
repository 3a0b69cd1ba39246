// Requests as the devplane reads them off a connection, in pieces of every
// size: what is taken whole, what is refused as soon as it breaks a limit,
// and what the routes are given.
#include "request_reader.h"

#include <gtest/gtest.h>

namespace {

using devplane::RequestLimits;
using devplane::RequestReader;
using Progress = RequestReader::Progress;

constexpr RequestLimits kLimits{512, 8, 1024};

// Feeds `bytes` in pieces of `piece` bytes; the reader's state at the end.
RequestReader read(const std::string& bytes, std::size_t piece) {
  RequestReader reader(kLimits);
  for (std::size_t at = 0; at < bytes.size() && reader.progress() == Progress::incomplete; at += piece) {
    reader.feed(std::string_view(bytes).substr(at, piece));
  }
  return reader;
}

std::string headers(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "X-" + std::to_string(i) + ": y\r\n";
  return text;
}

TEST(RequestReader, ReadsWholeRequestsAndRefusesEachBrokenRuleAtOnce) {
  struct Case {
    const char* name;
    std::string bytes;
    int refusal;  // 0: read whole
    std::string body;
  };
  const std::string chunked = "POST /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::vector<Case> cases = {
      {"no body", "\r\n\r\nGET /dashboard.js HTTP/1.1\r\nHost: x\r\n\r\n", 0, ""},
      {"by length", "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", 0, "hello"},
      {"chunked", chunked + "5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\nTrailer: t\r\n\r\n", 0, "hello world"},
      {"HTTP/1.0 bare lines", "GET / HTTP/1.0\nHost: x\n\n", 0, ""},
      {"length past the limit", "POST /a HTTP/1.1\r\nContent-Length: 1025\r\n\r\n", 413, ""},
      {"chunks past the limit", chunked + "400\r\n" + std::string(1024, 'x') + "\r\n1\r\n", 413, ""},
      {"a chunk size that overflows", chunked + "fffffffffffffffffffff\r\n", 413, ""},
      {"too many headers", "GET / HTTP/1.1\r\n" + headers(9), 431, ""},
      {"too many trailers", chunked + "0\r\n" + headers(9), 431, ""},
      {"head too large", "GET /" + std::string(600, 'a'), 431, ""},
      {"length and chunked", "POST /a HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", 400, ""},
      {"two lengths", "POST /a HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", 400, ""},
      {"signed length", "POST /a HTTP/1.1\r\nContent-Length: +3\r\n\r\n", 400, ""},
      {"other coding", "POST /a HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501, ""},
      {"folded header", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", 400, ""},
      {"control in a value", std::string("GET / HTTP/1.1\r\nA: b\x01\r\n\r\n"), 400, ""},
      {"bad request line", "GET  / HTTP/1.1\r\n\r\n", 400, ""},
      {"another protocol", "GET / HTTP/2.0\r\n\r\n", 505, ""},
      {"bad chunk end", chunked + "1\r\nxy\r\n", 400, ""},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, c.bytes.size()}) {
      const RequestReader reader = read(c.bytes, piece);
      if (c.refusal == 0) {
        ASSERT_EQ(reader.progress(), Progress::complete) << c.name << " " << reader.refusal_detail();
        EXPECT_EQ(reader.request().body, c.body) << c.name;
      } else {
        ASSERT_EQ(reader.progress(), Progress::refused) << c.name << " in pieces of " << piece;
        EXPECT_EQ(reader.refusal_status(), c.refusal) << c.name << ": " << reader.refusal_detail();
      }
    }
  }
}

TEST(RequestReader, RoutesGetTheBodyByLengthAndOneRangeAtMost) {
  RequestReader reader(kLimits);
  reader.feed("POST /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n");
  EXPECT_TRUE(reader.awaits_continue());
  reader.feed("3\r\nabc\r\n0\r\n\r\n");
  ASSERT_EQ(reader.progress(), Progress::complete);
  EXPECT_EQ(reader.request().normalized(), "POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc");

  const auto normalized_range = [](const std::string& range) {
    RequestReader ranged(kLimits);
    ranged.feed("GET /dashboard.js HTTP/1.1\r\nRange: " + range + "\r\n\r\n");
    return ranged.request().normalized();
  };
  EXPECT_EQ(normalized_range("bytes=0-9"), "GET /dashboard.js HTTP/1.1\r\nRange: bytes=0-9\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(normalized_range("bytes=0-0,1-1,2-2"), "GET /dashboard.js HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
}

TEST(RequestReader, PipelinedRequestsAreReadOneAfterAnother) {
  RequestReader reader(kLimits);
  reader.feed("GET /1 HTTP/1.1\r\n\r\nPOST /2 HTTP/1.1\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  ASSERT_EQ(reader.progress(), Progress::complete);
  EXPECT_EQ(reader.request().target, "/1");
  EXPECT_TRUE(reader.request().keep_alive);
  ASSERT_EQ(reader.next(), Progress::complete);
  EXPECT_EQ(reader.request().target, "/2");
  EXPECT_EQ(reader.request().body, "ok");
  EXPECT_FALSE(reader.request().keep_alive);
  EXPECT_EQ(reader.next(), Progress::incomplete);
  EXPECT_FALSE(reader.started());
}

}  // namespace
