/*
 * Answers a parsed request without a socket: RequestEngine::answer turns it back into text with
 * normalized(), lets httplib's process_request read that text from a MemoryStream, and takes the
 * bytes the routes wrote there. Whether the connection ends comes from the request's keep-alive
 * and from what httplib reports. When httplib writes nothing or something throws, refusal_answer
 * builds the whole answer by hand.
 */
#include "request_engine.h"

#include <cstring>

#include "common/json.h"

namespace devplane {

namespace {

// A request in memory as httplib's input, and its answer collected.
class MemoryStream : public httplib::Stream {
 public:
  // Keeps a reference to `input`, not a copy, so the string must outlive the stream; answer()
  // holds it in a local declared first.
  MemoryStream(const std::string& input, const Peer& peer) : input_(input), peer_(peer) {}

  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  // Once the input is used up, count is 0 and so is the return value, which tells httplib that the
  // stream has ended.
  ssize_t read(char* ptr, size_t size) override {
    const std::size_t count = std::min(size, input_.size() - at_);
    std::memcpy(ptr, input_.data() + at_, count);
    at_ += count;
    return static_cast<ssize_t>(count);
  }
  ssize_t write(const char* ptr, size_t size) override {
    output_.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = peer_.ip;
    port = peer_.port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "";
    port = 0;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

  std::string take_output() { return std::move(output_); }

 private:
  const std::string& input_;
  std::size_t at_ = 0;
  Peer peer_;
  std::string output_;
};

const char* reason(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 417: return "Expectation Failed";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
  }
}

}  // namespace

RequestEngine::RequestEngine(std::size_t max_body_bytes) { set_payload_max_length(max_body_bytes); }

Answer RequestEngine::answer(const ParsedRequest& request, const Peer& peer) {
  try {
    const std::string input = request.normalized();
    MemoryStream stream(input, peer);
    bool closed = false;
    process_request(stream, !request.keep_alive, closed, nullptr);
    std::string bytes = stream.take_output();
    if (bytes.empty()) return refusal_answer(400, "malformed request");
    // Either side can end the connection: httplib through `closed`, or the client through its own
    // headers.
    return {std::move(bytes), closed || !request.keep_alive};
  } catch (...) {
    return refusal_answer(500, "internal error");
  }
}

Answer refusal_answer(int status, const std::string& detail) {
  // The detail goes through the JSON writer so that quotes in it are escaped; Content-Length then
  // counts the bytes of the finished body.
  const std::string body = jsonx::dump(jsonx::json{{"detail", detail}});
  std::string bytes = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
                      "\r\nContent-Type: application/json\r\nCache-Control: no-store\r\nConnection: close\r\n"
                      "Content-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body;
  return {std::move(bytes), true};
}

}  // namespace devplane
