#include "connection_poller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace devplane {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr const char* kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

double now_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}


Peer peer_of(const sockaddr_storage& address) {
  Peer peer;
  char host[NI_MAXHOST] = {};
  char service[NI_MAXSERV] = {};
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof(address), host, sizeof(host), service,
                    sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    peer.ip = host;
    peer.port = std::atoi(service);
  }
  return peer;
}

}  // namespace

ConnectionPoller::ConnectionPoller(ConnectionLimits limits, Respond respond)
    : limits_(limits), respond_(std::move(respond)) {
  int ends[2];
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe");
  wake_read_ = ends[0];
  wake_write_ = ends[1];
}

ConnectionPoller::~ConnectionPoller() {
  stop();
  if (listener_ >= 0) ::close(listener_);
  ::close(wake_read_);
  ::close(wake_write_);
}

int ConnectionPoller::bind(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
    throw std::runtime_error("cannot listen on " + host + ":" + service + ": unknown address");
  }
  std::string failure = "no address";
  for (addrinfo* at = found; at && listener_ < 0; at = at->ai_next) {
    const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
    if (fd < 0) continue;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (::bind(fd, at->ai_addr, at->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
      listener_ = fd;
    } else {
      failure = std::strerror(errno);
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (listener_ < 0) throw std::runtime_error("cannot listen on " + host + ":" + service + ": " + failure);
  sockaddr_storage bound{};
  socklen_t length = sizeof(bound);
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length);
  return peer_of(bound).port;
}

void ConnectionPoller::stop() {
  stopping_ = true;
  const char byte = 's';
  [[maybe_unused]] const ssize_t ignored = ::write(wake_write_, &byte, 1);
}

void ConnectionPoller::run() {
  if (listener_ < 0) throw std::runtime_error("not listening");
  {
    std::lock_guard lock(jobs_mutex_);
    workers_stop_ = false;
  }
  for (std::size_t i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { work(); });
  running_ = true;
  std::vector<pollfd> polled;
  std::vector<int> order;
  while (!stopping_) {
    polled.clear();
    order.clear();
    polled.push_back({wake_read_, POLLIN, 0});
    polled.push_back({listener_, POLLIN, 0});
    double next_deadline = INFINITY;
    for (auto& [fd, connection] : connections_) {
      if (connection.phase != Phase::answering) next_deadline = std::min(next_deadline, connection.deadline);
      const short events = connection.phase == Phase::writing     ? POLLOUT
                           : connection.phase == Phase::answering ? 0
                                                                  : POLLIN;
      if (events == 0) continue;
      polled.push_back({fd, events, 0});
      order.push_back(fd);
    }
    const double wait = next_deadline - now_seconds();
    const int timeout_ms = std::isinf(wait) ? -1 : std::max(0, static_cast<int>(std::ceil(wait * 1000.0)));
    if (::poll(polled.data(), polled.size(), timeout_ms) < 0 && errno != EINTR) break;
    const double now = now_seconds();

    if (polled[0].revents) {
      char drain[64];
      while (::read(wake_read_, drain, sizeof(drain)) > 0) {
      }
    }
    collect_answers(now);
    for (std::size_t i = 0; i < order.size(); ++i) {
      const pollfd& entry = polled[i + 2];
      if (!entry.revents) continue;
      auto found = connections_.find(entry.fd);
      if (found == connections_.end()) continue;
      Connection& connection = found->second;
      if (connection.phase == Phase::reading) on_readable(connection, now);
      else if (connection.phase == Phase::writing) on_writable(connection, now);
      else if (connection.phase == Phase::draining) on_drainable(connection);
    }
    if (polled[1].revents) accept_all(now);
    expire(now);
  }
  running_ = false;
  {
    std::lock_guard lock(jobs_mutex_);
    workers_stop_ = true;
    jobs_.clear();
  }
  jobs_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  done_.clear();
  while (!connections_.empty()) close_connection(connections_.begin()->first);
}

void ConnectionPoller::accept_all(double now) {
  for (;;) {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // none left (or a transient failure: poll says when to try again)
    if (connections_.size() >= limits_.max_connections) make_room();
    if (connections_.size() >= limits_.max_connections) {
      ::close(fd);
      continue;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    Connection& connection = connections_[fd];
    connection.fd = fd;
    connection.peer = peer_of(address);
    connection.reader = RequestReader(limits_.request);
    connection.waiting_since = now;
    connection.deadline = now + limits_.idle_seconds;
  }
}

// Closes a connection whose answer is out, or else the one that has waited
// longest for its request: a client that keeps many connections open
// without sending makes room for others.
void ConnectionPoller::make_room() {
  int oldest = -1;
  double since = INFINITY;
  for (const auto& [fd, connection] : connections_) {
    if (connection.phase == Phase::draining) {
      close_connection(fd);
      return;
    }
    if (connection.phase == Phase::reading && connection.waiting_since < since) {
      since = connection.waiting_since;
      oldest = fd;
    }
  }
  if (oldest >= 0) close_connection(oldest);
}

void ConnectionPoller::on_readable(Connection& connection, double now) {
  char chunk[kReadChunk];
  const ssize_t got = ::recv(connection.fd, chunk, sizeof(chunk), 0);
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    close_connection(connection.fd);
    return;
  }
  if (got < 0) return;
  const bool was_started = connection.reader.started();
  connection.reader.feed(std::string_view(chunk, static_cast<std::size_t>(got)));
  if (!was_started && connection.reader.started()) connection.deadline = now + limits_.request_seconds;
  after_request(connection, now);
}

// Acts on what the reader has: a request to answer, a refusal to send, or
// a client that waits for "100 Continue".
void ConnectionPoller::after_request(Connection& connection, double now) {
  RequestReader& reader = connection.reader;
  switch (reader.progress()) {
    case RequestReader::Progress::refused:
      begin_answer(connection, refusal_answer(reader.refusal_status(), reader.refusal_detail()), now);
      return;
    case RequestReader::Progress::complete: {
      connection.phase = Phase::answering;
      {
        std::lock_guard lock(jobs_mutex_);
        jobs_.push_back({connection.fd, reader.request(), connection.peer});
      }
      jobs_ready_.notify_one();
      return;
    }
    case RequestReader::Progress::incomplete:
      if (reader.awaits_continue() && !connection.continue_sent) {
        connection.continue_sent = true;
        ::send(connection.fd, kContinue, std::strlen(kContinue), MSG_NOSIGNAL);  // a few bytes: the buffer has room
      }
      return;
  }
}

void ConnectionPoller::begin_answer(Connection& connection, Answer answer, double now) {
  connection.phase = Phase::writing;
  connection.out = std::move(answer.bytes);
  connection.written = 0;
  connection.close_after = answer.close || stopping_;
  connection.deadline = now + limits_.reply_seconds;
  on_writable(connection, now);
}

void ConnectionPoller::on_writable(Connection& connection, double now) {
  while (connection.written < connection.out.size()) {
    const ssize_t sent = ::send(connection.fd, connection.out.data() + connection.written,
                                connection.out.size() - connection.written, MSG_NOSIGNAL);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (sent <= 0) {
      close_connection(connection.fd);
      return;
    }
    connection.written += static_cast<std::size_t>(sent);
  }
  if (connection.close_after) {
    ::shutdown(connection.fd, SHUT_WR);
    connection.phase = Phase::draining;
    connection.deadline = now + limits_.linger_seconds;
    return;
  }
  // Kept alive: the next request, maybe already received.
  connection.out.clear();
  connection.written = 0;
  connection.phase = Phase::reading;
  connection.continue_sent = false;
  connection.waiting_since = now;
  connection.reader.next();
  connection.deadline = now + (connection.reader.started() ? limits_.request_seconds : limits_.idle_seconds);
  after_request(connection, now);
}

void ConnectionPoller::on_drainable(Connection& connection) {
  char chunk[kReadChunk];
  const ssize_t got = ::recv(connection.fd, chunk, sizeof(chunk), 0);
  if (got > 0) connection.drained += static_cast<std::size_t>(got);
  if (got == 0 || connection.drained > limits_.linger_bytes ||
      (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    close_connection(connection.fd);
  }
}

void ConnectionPoller::collect_answers(double now) {
  std::vector<Done> done;
  {
    std::lock_guard lock(jobs_mutex_);
    done.swap(done_);
  }
  for (Done& finished : done) {
    auto found = connections_.find(finished.fd);
    if (found != connections_.end()) begin_answer(found->second, std::move(finished.answer), now);
  }
}

void ConnectionPoller::expire(double now) {
  std::vector<int> expired;
  for (auto& [fd, connection] : connections_) {
    if (connection.phase != Phase::answering && now >= connection.deadline) expired.push_back(fd);
  }
  for (int fd : expired) {
    Connection& connection = connections_.at(fd);
    if (connection.phase == Phase::reading && connection.reader.started()) {
      // Said once, without waiting for the client to take it.
      const Answer late = refusal_answer(408, "the request did not arrive in time");
      ::send(fd, late.bytes.data(), late.bytes.size(), MSG_NOSIGNAL);
    }
    close_connection(fd);
  }
}

void ConnectionPoller::close_connection(int fd) {
  ::close(fd);
  connections_.erase(fd);
}

void ConnectionPoller::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(jobs_mutex_);
      jobs_ready_.wait(lock, [this] { return workers_stop_ || !jobs_.empty(); });
      if (workers_stop_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    Answer answer = respond_(job.request, job.peer);
    {
      std::lock_guard lock(jobs_mutex_);
      done_.push_back({job.fd, std::move(answer)});
    }
    const char byte = 'a';
    [[maybe_unused]] const ssize_t ignored = ::write(wake_write_, &byte, 1);
  }
}

}  // namespace devplane
