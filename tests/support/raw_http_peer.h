#pragma once
// A server on 127.0.0.1 that answers HTTP clients with raw bytes, for the
// replies no real server sends: a redirect to another host, a body longer
// than announced or than any limit, a reply that trickles in. It takes one
// connection at a time on its own thread and hands it to `serve`, which
// reads the request and writes what it likes. Header-only, for POSIX and
// Winsock alike, so the Windows test programs and the fuzz targets use it
// too.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace testsupport {

class RawHttpPeer {
 public:
#ifdef _WIN32
  using Socket = SOCKET;
  static constexpr Socket kNoSocket = INVALID_SOCKET;
  static void close_socket(Socket s) { closesocket(s); }
#else
  using Socket = int;
  static constexpr Socket kNoSocket = -1;
  static void close_socket(Socket s) { ::close(s); }
#endif

  class Connection {
   public:
    explicit Connection(Socket socket) : socket_(socket) {}
    // The request's head, through the blank line, and as much of its body
    // as Content-Length announces.
    std::string read_request() {
      std::string request;
      std::size_t head_end = std::string::npos;
      std::size_t wanted = 0;
      char chunk[4096];
      for (;;) {
        if (head_end == std::string::npos) {
          head_end = request.find("\r\n\r\n");
          if (head_end != std::string::npos) {
            head_end += 4;
            wanted = head_end + content_length(request.substr(0, head_end));
          }
        }
        if (head_end != std::string::npos && request.size() >= wanted) return request;
        const int got = static_cast<int>(::recv(socket_, chunk, sizeof(chunk), 0));
        if (got <= 0) return request;
        request.append(chunk, static_cast<std::size_t>(got));
      }
    }
    // Sends every byte it can; false once the client went away.
    bool send(std::string_view bytes) {
      while (!bytes.empty()) {
        const int sent = static_cast<int>(::send(socket_, bytes.data(), static_cast<int>(bytes.size()), kNoSignal));
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
      }
      return true;
    }
    // Sends `bytes` one at a time with `pause` between them, until the
    // client goes away.
    void trickle(std::string_view bytes, std::chrono::milliseconds pause) {
      for (char c : bytes) {
        if (!send(std::string_view(&c, 1))) return;
        std::this_thread::sleep_for(pause);
      }
    }

   private:
#ifdef MSG_NOSIGNAL
    static constexpr int kNoSignal = MSG_NOSIGNAL;
#else
    static constexpr int kNoSignal = 0;
#endif
    static std::size_t content_length(const std::string& head) {
      std::string lower = head;
      for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      const std::size_t at = lower.find("\r\ncontent-length:");
      return at == std::string::npos ? 0 : std::strtoull(head.c_str() + at + 17, nullptr, 10);
    }
    Socket socket_;
  };

  using Serve = std::function<void(Connection&)>;

  explicit RawHttpPeer(Serve serve) : serve_(std::move(serve)) {
#ifdef _WIN32
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
#endif
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(listener_, 16);
    socklen_t length = sizeof(address);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { accept_loop(); });
  }

  ~RawHttpPeer() {
    stopping_ = true;
    // A connection of its own wakes the accepting thread.
    Socket waker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<unsigned short>(port_));
    ::connect(waker, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    thread_.join();
    close_socket(waker);
    close_socket(listener_);
#ifdef _WIN32
    WSACleanup();
#endif
  }
  RawHttpPeer(const RawHttpPeer&) = delete;
  RawHttpPeer& operator=(const RawHttpPeer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // How many connections it has taken.
  int connections() const { return connections_; }

 private:
  void accept_loop() {
    for (;;) {
      const Socket client = ::accept(listener_, nullptr, nullptr);
      if (stopping_) {
        if (client != kNoSocket) close_socket(client);
        return;
      }
      if (client == kNoSocket) continue;
      ++connections_;
      Connection connection(client);
      serve_(connection);
      close_socket(client);
    }
  }

  Serve serve_;
  Socket listener_ = kNoSocket;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace testsupport
