#pragma once
// The devplane's routes (cpp-httplib's router, handlers and response
// writer) run on requests that are already read whole: the engine takes a
// parsed request and gives back the bytes of its answer. Reading from and
// writing to sockets is connection_poller's.
#include <httplib.h>

#include <string>

#include "request_reader.h"

namespace devplane {

// Where a request came from, for the handlers.
struct Peer {
  std::string ip;
  int port = 0;
};

struct Answer {
  std::string bytes;  // status line, headers and body
  bool close = false; // the connection ends after it
};

class RequestEngine : public httplib::Server {
 public:
  // `max_body_bytes` matches what the reader lets through.
  explicit RequestEngine(std::size_t max_body_bytes);

  // Runs the routes on `request`. Never throws: a failure answers 500.
  Answer answer(const ParsedRequest& request, const Peer& peer);
};

// The answer to a request refused before any route saw it: a JSON
// {"detail"} body, and the connection closes.
Answer refusal_answer(int status, const std::string& detail);

}  // namespace devplane
