#pragma once
// Reads HTTP/1.x requests off a connection as their bytes arrive, within
// fixed limits, before any handler sees them: a head of bounded size and
// header count, and a body (by Content-Length or chunked) that is refused
// as soon as it would pass its limit, not once it is whole. A request that
// breaks a rule is refused with the status to answer.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devplane {

struct RequestLimits {
  std::size_t max_head_bytes = 16 * 1024;  // request line and headers
  std::size_t max_headers = 64;
  std::size_t max_body_bytes = 1024 * 1024;
};

struct ParsedRequest {
  std::string method;
  std::string target;
  std::string version;  // "HTTP/1.0" or "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, less framing (see below)
  std::string body;                                          // chunked bodies decoded
  bool keep_alive = true;

  // The request as handlers are given it: the body framed by
  // Content-Length alone (no Transfer-Encoding, no Expect), and a Range
  // that names several ranges left out, so that the whole resource is
  // answered instead of one part per range.
  std::string normalized() const;
};

class RequestReader {
 public:
  enum class Progress { incomplete, complete, refused };

  explicit RequestReader(RequestLimits limits = {});

  // Takes the next bytes of the connection, in pieces of any size.
  Progress feed(std::string_view bytes);
  Progress progress() const { return progress_; }

  // A byte of the current request has arrived (empty lines before a
  // request do not count).
  bool started() const { return started_; }
  // The head is read and the client waits for "100 Continue" before it
  // sends the body.
  bool awaits_continue() const { return awaits_continue_; }

  const ParsedRequest& request() const { return request_; }
  int refusal_status() const { return refusal_status_; }
  const std::string& refusal_detail() const { return refusal_detail_; }

  // After a complete request: starts reading the next one, beginning with
  // any bytes already received after this one.
  Progress next();

 private:
  enum class State { head, length_body, chunk_size, chunk_data, chunk_end, trailers, done };

  enum class Line { taken, wanting, too_long };

  Progress advance();
  Line take_line(std::string_view& line, std::size_t max_length);
  // Moves what has arrived of the body (or chunk) into it; true once whole.
  bool take_body();
  void request_line(std::string_view line);
  void header_line(std::string_view line);
  void head_complete();
  Progress refuse(int status, std::string detail);

  RequestLimits limits_;
  std::string buffer_;      // received, not yet consumed
  std::size_t at_ = 0;      // consumed part of buffer_
  std::size_t head_bytes_ = 0;
  State state_ = State::head;
  Progress progress_ = Progress::incomplete;
  bool started_ = false;
  bool awaits_continue_ = false;
  bool chunked_ = false;
  std::size_t remaining_ = 0;  // of the body, or of the current chunk
  std::size_t trailers_ = 0;
  ParsedRequest request_;
  int refusal_status_ = 0;
  std::string refusal_detail_;
};

}  // namespace devplane
