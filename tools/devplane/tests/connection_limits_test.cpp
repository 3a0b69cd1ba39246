// kesu-devplane against clients that break the rules of HTTP or take their
// time: each is refused or cut off within its limit, and the clients
// beside it are served all the while.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>

#include "agent/agent_fixture.h"
#include "devplane_fixture.h"
#include "secret_tokens.h"

namespace {

using devplane_test::RunningDevplane;
using jsonx::json;

// One raw connection to the devplane.
class Connection {
 public:
  // Connects while it is being built, so a Connection that sends nothing is already an idle client
  // to the server. A failed connect is recorded as a test failure but does not stop the test.
  explicit Connection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Ten seconds and no microseconds, far above the limits the tests set (0.3 and 0.5 seconds),
    // so the server's cut-off comes first. When it does expire, recv returns -1 and read_all ends
    // as if the server had closed.
    timeval wait{10, 0};  // a test that fails does not hang
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  }
  ~Connection() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // False once the server no longer takes bytes.
  bool send(const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would end the whole test process. A partial write counts as false too.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Everything until the server closes (or `enough` bytes).
  std::string read_all(std::size_t enough = SIZE_MAX) {
    std::string got;
    char chunk[65536];
    // The size is checked before each recv, so `enough` is a lower bound: read_all(1) returns all
    // that the first recv brought, up to 65536 bytes. An empty result therefore means the
    // connection ended, failed or timed out.
    while (got.size() < enough) {
      const ssize_t n = ::recv(fd_, chunk, sizeof(chunk), 0);
      if (n <= 0) break;
      got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int fd_;
};

int status_of(const std::string& answer) {
  // The digits start at offset 9, after the nine characters of "HTTP/1.1 ". An empty or foreign
  // answer gives 0, which matches no expected status.
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
}

std::string body_of(const std::string& answer) {
  // The first blank line ends the header, and its four bytes are skipped. Nothing is decoded, so
  // any transfer framing would stay in the result.
  const auto end = answer.find("\r\n\r\n");
  return end == std::string::npos ? "" : answer.substr(end + 4);
}

std::string dashboard_script() {
  // Read from the same folder the fixture hands to the server, and in binary so that the
  // comparison is byte for byte.
  std::ifstream in(std::string(KESU_DEVPLANE_DASHBOARD_DIR) + "/dashboard.js", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// "Connection: close" lets read_all end as soon as the answer is complete instead of waiting for
// the idle limit.
constexpr const char* kGetScript = "GET /dashboard.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

class ConnectionLimits : public ::testing::Test {
 protected:
  static devplane::ConnectionLimits limits() {
    // Only the three limits below are changed. The others keep their defaults, among them the body
    // size that the 413 tests run into.
    devplane::ConnectionLimits limits = devplane::DevplaneServer::default_limits();
    limits.idle_seconds = 0.3;
    limits.request_seconds = 0.5;
    limits.max_connections = 16;
    return limits;
  }
  agent_test::TempDir dir;
  // Declared after dir because it uses its path. Destruction runs in reverse, so the server has
  // stopped before the folder object goes.
  RunningDevplane devplane{dir.path(), devplane::system_clock_micros, {}, limits()};

  std::string exchange(const std::string& request) {
    Connection connection(devplane.port);
    // The result of send is ignored: a server may refuse before it has taken the whole request,
    // and the answer is what counts.
    connection.send(request);
    return connection.read_all();
  }
  // The dashboard's script, as an honest client asks for it.
  bool dashboard_served() {
    const std::string answer = exchange(kGetScript);
    // The whole body is compared, so an answer cut short counts as not served.
    return status_of(answer) == 200 && body_of(answer) == dashboard_script();
  }
};

TEST_F(ConnectionLimits, AChunkedBodyPastTheLimitIsRefusedWhileItIsRead) {
  Connection upload(devplane.port);
  // With no Content-Length the size is unknown up front; the server can find the body too large
  // only by counting what arrives.
  upload.send("POST /api/agents/register HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
  // 64 MiB in chunks, sent while the answer is read.
  auto sending = std::async(std::launch::async, [&] {
    // The chunk size is hexadecimal: 10000 is 65536 bytes. Sixteen chunks make exactly 1048576
    // bytes and the seventeenth passes the limit.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
    std::size_t sent = 0;
    while (sent < 64 * 1024 * 1024 && upload.send(chunk)) sent += chunk.size();
    return sent;
  });
  const std::string answer = upload.read_all();
  // The sending loop ends once the closed connection makes send fail. Waiting here also keeps
  // `upload` alive for as long as the task uses it.
  const std::size_t sent = sending.get();
  EXPECT_EQ(status_of(answer), 413) << answer.substr(0, 200);
  EXPECT_EQ(json::parse(body_of(answer)), (json{{"detail", "the body is larger than 1048576 bytes"}}));
  // `sent` counts the framing too, 65545 bytes a chunk, so a sender that was never stopped would
  // end at 1024 chunks, just above 64 MiB.
  EXPECT_LT(sent, std::size_t{64 * 1024 * 1024}) << "the whole body was taken in";
}

TEST_F(ConnectionLimits, RequestsThatBreakTheRulesAreRefusedWithTheirStatus) {
  std::string flood = "GET /dashboard.js HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 5000; ++i) flood += "X-" + std::to_string(i) + ": y\r\n";
  // 40,000 bytes, well under the body limit, so the refusal has to come from the nesting and not
  // from the size.
  const std::string nested = std::string(20000, '[') + std::string(20000, ']');
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  // The case refused by its length sends no body at all, so the declared 2000000 alone must bring
  // the 413.
  const std::vector<Case> cases = {
      {"5,000 header fields", flood + "\r\n", 431},
      {"a body nested 20,000 deep",
       "POST /api/agents/register HTTP/1.1\r\nConnection: close\r\nContent-Length: " + std::to_string(nested.size()) +
           "\r\n\r\n" + nested,
       422},
      {"a body past the limit by its length", "POST /api/agents/register HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n", 413},
      {"not HTTP", "\x16\x03\x01 hello\r\n\r\n", 400},
  };
  for (const Case& c : cases) EXPECT_EQ(status_of(exchange(c.request)), c.status) << c.name;
}

TEST_F(ConnectionLimits, ManyRangesGetTheWholeFileAndOneRangeItsPart) {
  std::string ranges = "bytes=0-0";
  // Gives 1,500 ranges of one byte each, 0-0 up to 1499-1499, all in one header field.
  for (int i = 1; i < 1500; ++i) ranges += "," + std::to_string(i) + "-" + std::to_string(i);
  const std::string many = exchange("GET /dashboard.js HTTP/1.1\r\nConnection: close\r\nRange: " + ranges + "\r\n\r\n");
  EXPECT_EQ(status_of(many), 200);
  EXPECT_EQ(body_of(many), dashboard_script());

  const std::string one = exchange("GET /dashboard.js HTTP/1.1\r\nConnection: close\r\nRange: bytes=0-9\r\n\r\n");
  EXPECT_EQ(status_of(one), 206);
  // Both ends of a range are included, so 0-9 is ten bytes.
  EXPECT_EQ(body_of(one), dashboard_script().substr(0, 10));
}

TEST_F(ConnectionLimits, SlowAndSilentClientsNeverHoldUpTheOthers) {
  std::vector<std::unique_ptr<Connection>> slow;
  // Twelve stay below the sixteen allowed, so the honest client finds a free place. Even ones send
  // nothing; odd ones stop before the blank line that would end their header.
  for (int i = 0; i < 12; ++i) {
    slow.push_back(std::make_unique<Connection>(devplane.port));
    if (i % 2) slow.back()->send("POST /api/agents/register HTTP/1.1\r\nHost: x\r\n");  // never finished
  }
  EXPECT_TRUE(dashboard_served()) << "served beside twelve slow connections";
  // Each is cut off at its limit: the one that began a request is told so.
  EXPECT_EQ(status_of(slow[1]->read_all()), 408);
  EXPECT_EQ(slow[0]->read_all(), "") << "an idle connection is closed";

  // More connections than the limit: the ones waiting longest make room.
  std::vector<std::unique_ptr<Connection>> idle;
  // Held in the vector so that the client side keeps them open. They fill the limit by themselves,
  // and the dashboard request comes on top.
  for (int i = 0; i < 16; ++i) idle.push_back(std::make_unique<Connection>(devplane.port));
  EXPECT_TRUE(dashboard_served()) << "served beside as many idle connections as the limit";
}

TEST_F(ConnectionLimits, KeptAliveConnectionsCarryOneRequestAfterAnother) {
  Connection connection(devplane.port);
  // Two requests at once, then a body sent only once the server asks for it.
  connection.send("GET /dashboard.css HTTP/1.1\r\nHost: x\r\n\r\nGET /api/agents/me/auto-reply HTTP/1.1\r\nHost: x\r\n\r\n");
  // Asks for one byte because the connection stays open; reading to the end would last until the
  // server closes it.
  const std::string both = connection.read_all(1);
  std::string answers = both;
  // The two answers may arrive in one piece or in several, so pieces are joined until the second
  // status line shows up or the connection ends.
  while (answers.find("HTTP/1.1 401") == std::string::npos) {
    const std::string more = connection.read_all(1);
    if (more.empty()) break;
    answers += more;
  }
  EXPECT_EQ(status_of(answers), 200);
  EXPECT_NE(answers.find("HTTP/1.1 401"), std::string::npos) << "the second request was answered on the same connection";

  connection.send("POST /api/agents/register HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
  // The interim answer is exactly 25 bytes: 21 for its status line and 4 for the two line ends.
  // Nothing can follow it until the body is sent.
  EXPECT_EQ(connection.read_all(25), "HTTP/1.1 100 Continue\r\n\r\n");
  connection.send("{}");
  // An empty object is valid JSON without the required members, so 422 shows that the body was
  // read and examined.
  EXPECT_EQ(status_of(connection.read_all(1)), 422);
}

// `create-code` beside `serve`: each waits for the other's write.
TEST(DevplaneStore, ASecondUserOfTheFileWaitsForTheFirstInsteadOfFailing) {
  agent_test::TempDir dir;
  const auto file = dir / "devplane.db";
  devplane::Store serving(file);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &writer), SQLITE_OK);
  // IMMEDIATE takes the write lock at once, not at the first write, so the lock is held before the
  // other thread starts.
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // Runs on its own thread because the call is expected to block until the COMMIT below.
  auto code = std::async(std::launch::async, [&] {
    devplane::Store creating(file);
    return devplane::create_registration_code(creating, 3600, {}).code;
  });
  code.wait_for(std::chrono::milliseconds(200));  // time to run into the lock
  sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  // get() rethrows what the task threw, so a store that gave up on the lock by throwing would fail
  // the test here.
  EXPECT_FALSE(code.get().empty());
}

}  // namespace
