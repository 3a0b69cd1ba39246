#pragma once
// The devplane's connections: one thread accepts them and reads every
// request whole (request_reader.h) without ever waiting on a client, and a
// few workers answer complete requests. A client that is slow, silent or
// sends too much costs a socket and a bounded buffer, never a worker, so
// the agents and the dashboard are served whatever other clients do.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "request_engine.h"
#include "request_reader.h"

namespace devplane {

struct ConnectionLimits {
  // Open connections at most; past it the one that has waited longest for
  // its request is closed to make room.
  std::size_t max_connections = 128;
  // A connection with no request begun (new, or kept alive after one).
  double idle_seconds = 5;
  // From a request's first byte to its last.
  double request_seconds = 10;
  // For the client to take an answer.
  double reply_seconds = 10;
  // After an answer that ends the connection, what the client still sends
  // is read and dropped (this long, this much at most), so that it can read
  // the answer before the connection is reset.
  double linger_seconds = 1;
  std::size_t linger_bytes = 1024 * 1024;
  std::size_t workers = 4;
  RequestLimits request;
};

class ConnectionPoller {
 public:
  using Respond = std::function<Answer(const ParsedRequest&, const Peer&)>;

  ConnectionPoller(ConnectionLimits limits, Respond respond);
  ~ConnectionPoller();
  ConnectionPoller(const ConnectionPoller&) = delete;
  ConnectionPoller& operator=(const ConnectionPoller&) = delete;

  // Listens on `host`; port 0 takes a free one. Returns the port, or throws.
  int bind(const std::string& host, int port);
  // Serves until stop(); returns then, with every connection closed.
  void run();
  bool running() const { return running_; }
  // From any thread, also before run().
  void stop();

 private:
  enum class Phase { reading, answering, writing, draining };
  struct Connection {
    int fd = -1;
    Peer peer;
    RequestReader reader;
    Phase phase = Phase::reading;
    double deadline = 0;       // when this phase ends the connection
    double waiting_since = 0;  // when it began waiting for its request
    bool continue_sent = false;
    std::string out;  // the answer being written
    std::size_t written = 0;
    bool close_after = false;
    std::size_t drained = 0;
  };
  struct Job {
    int fd;
    ParsedRequest request;
    Peer peer;
  };
  struct Done {
    int fd;
    Answer answer;
  };

  void accept_all(double now);
  void make_room();
  void on_readable(Connection& connection, double now);
  void on_writable(Connection& connection, double now);
  void on_drainable(Connection& connection);
  void after_request(Connection& connection, double now);
  void begin_answer(Connection& connection, Answer answer, double now);
  void collect_answers(double now);
  void expire(double now);
  void close_connection(int fd);
  void work();

  ConnectionLimits limits_;
  Respond respond_;
  int listener_ = -1;
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> running_{false};
  std::map<int, Connection> connections_;

  std::mutex jobs_mutex_;
  std::condition_variable jobs_ready_;
  std::deque<Job> jobs_;
  std::vector<Done> done_;
  bool workers_stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace devplane
