/*
 * Parses requests with a state machine that can stop at any byte. feed() appends to buffer_ and
 * advance() consumes from at_ on, moving from the head to a body of known length or to chunks and
 * trailers, until the request is complete, is refused or needs more bytes. A complete request
 * stays in request_ until next() clears it and carries on with what is left in the buffer. A
 * refusal is final: feed() and next() then just return it.
 */
#include "request_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace devplane {

namespace {

// A chunk-size line: hexadecimal digits and extensions, which are ignored.
constexpr std::size_t kMaxChunkLine = 256;
// Consumed bytes are dropped from the buffer once this many pile up.
constexpr std::size_t kCompactAt = 64 * 1024;

// strchr also finds the terminating NUL of its list, so a NUL byte has to be ruled out separately.
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// `name` must be given in lower case, since only the header's own name is lowered.
bool is_header(const std::pair<std::string, std::string>& header, std::string_view name) {
  return lower(header.first) == name;
}

// A Range that names more than one range would be answered with one part
// per range, each costing a copy of the file.
bool names_several_ranges(std::string_view value) { return value.find(',') != std::string_view::npos; }

}  // namespace

// Writes a single Content-Length from the decoded body in place of the client's framing. A body
// sent as chunks of 3 and 2 bytes goes out with "Content-Length: 5" and those 5 bytes, so httplib
// has nothing left to decode.
std::string ParsedRequest::normalized() const {
  std::string text = method + " " + target + " " + version + "\r\n";
  for (const auto& header : headers) {
    if (is_header(header, "transfer-encoding") || is_header(header, "content-length") || is_header(header, "expect")) {
      continue;
    }
    if (is_header(header, "range") && names_several_ranges(header.second)) continue;
    text += header.first + ": " + header.second + "\r\n";
  }
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  text += body;
  return text;
}

RequestReader::RequestReader(RequestLimits limits) : limits_(limits) {}

// Bytes that arrive while a complete request is waiting are only stored; parsing them before
// next() would overwrite the request being answered.
RequestReader::Progress RequestReader::feed(std::string_view bytes) {
  if (progress_ == Progress::refused) return progress_;
  buffer_.append(bytes.data(), bytes.size());
  if (progress_ != Progress::incomplete) return progress_;
  return advance();
}

// Resets the state of one request but keeps buffer_ and at_, where a following request may already
// lie. The result can therefore be complete at once, without another feed(). Call it only after a
// complete request: earlier, the rest of a body would be read as a new head.
RequestReader::Progress RequestReader::next() {
  if (progress_ == Progress::refused) return progress_;
  request_ = ParsedRequest{};
  state_ = State::head;
  progress_ = Progress::incomplete;
  started_ = awaits_continue_ = chunked_ = false;
  head_bytes_ = remaining_ = trailers_ = 0;
  return advance();
}

// Clears the buffer, so a line view obtained from take_line must not be used after this call.
RequestReader::Progress RequestReader::refuse(int status, std::string detail) {
  refusal_status_ = status;
  refusal_detail_ = std::move(detail);
  progress_ = Progress::refused;
  buffer_.clear();
  at_ = 0;
  return progress_;
}

// Moves at_ only when a line is taken; on `wanting`, the next call looks at the same bytes again.
// The limit counts a '\r' but not the '\n', and it also holds for a line whose end has not
// arrived, so an endless line is caught early. The view points into buffer_ and is valid until
// that changes.
RequestReader::Line RequestReader::take_line(std::string_view& line, std::size_t max_length) {
  const std::size_t end = buffer_.find('\n', at_);
  if (end == std::string::npos) return buffer_.size() - at_ > max_length ? Line::too_long : Line::wanting;
  if (end - at_ > max_length) return Line::too_long;
  line = std::string_view(buffer_).substr(at_, end - at_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  at_ = end + 1;
  return Line::taken;
}

// Demands exactly two spaces. In "GET /a HTTP/1.1" they are at 3 and 6, so the method is "GET",
// the target is the 2 characters from 4 on, and the version is the rest.
void RequestReader::request_line(std::string_view line) {
  const std::size_t first = line.find(' ');
  const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
    refuse(400, "malformed request line");
    return;
  }
  request_.method = std::string(line.substr(0, first));
  request_.target = std::string(line.substr(first + 1, second - first - 1));
  request_.version = std::string(line.substr(second + 1));
  if (!is_token(request_.method) || request_.target.empty()) {
    refuse(400, "malformed request line");
  } else if (std::any_of(request_.target.begin(), request_.target.end(),
                         [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; })) {
    refuse(400, "malformed request target");
  } else if (request_.version != "HTTP/1.1" && request_.version != "HTTP/1.0") {
    refuse(505, "only HTTP/1.0 and HTTP/1.1 are spoken");
  }
}

void RequestReader::header_line(std::string_view line) {
  // Tested before the field is added: with a limit of 64, the 65th field is refused.
  if (request_.headers.size() >= limits_.max_headers) {
    refuse(431, "more than " + std::to_string(limits_.max_headers) + " header fields");
    return;
  }
  // White space between the name and the colon fails the token test too, because a space is no
  // token character.
  const std::size_t colon = line.find(':');
  // A line folded onto the previous one starts with white space: its name
  // test below refuses it.
  if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) {
    refuse(400, "malformed header field");
    return;
  }
  const std::string_view value = trimmed(line.substr(colon + 1));
  if (std::any_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
      })) {
    refuse(400, "control character in a header field");
    return;
  }
  request_.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
}

// Runs at the empty line that ends the head and decides how the body is framed. It either refuses
// or sets state_ to chunk_size, length_body or done. Refusals show in progress_, which advance()
// tests on its next round.
void RequestReader::head_complete() {
  std::string transfer_encoding;
  std::string content_length;
  bool has_length = false, has_encoding = false, close = false, keep_alive = false;
  for (const auto& [name, value] : request_.headers) {
    const std::string key = lower(name);
    if (key == "transfer-encoding") {
      if (has_encoding) return void(refuse(400, "Transfer-Encoding given twice"));
      has_encoding = true;
      transfer_encoding = lower(value);
    } else if (key == "content-length") {
      // Repeating the same length is accepted. The values are compared as text, so "5" and "05"
      // conflict.
      if (has_length && value != content_length) return void(refuse(400, "conflicting Content-Length"));
      has_length = true;
      content_length = value;
    } else if (key == "connection") {
      const std::string options = lower(value);
      close = close || options.find("close") != std::string::npos;
      keep_alive = keep_alive || options.find("keep-alive") != std::string::npos;
    } else if (key == "expect") {
      if (lower(value) != "100-continue") return void(refuse(417, "only 100-continue is expected"));
      awaits_continue_ = true;
    }
  }
  // HTTP/1.1 stays open unless "close" is given, HTTP/1.0 only closes unless "keep-alive" is
  // given; "close" wins over both.
  request_.keep_alive = !close && (request_.version == "HTTP/1.1" || keep_alive);
  // With both headers the end of the body would be ambiguous, and two readers could disagree on
  // where the next request starts.
  if (has_encoding && has_length) return void(refuse(400, "both Transfer-Encoding and Content-Length"));
  if (has_encoding) {
    if (transfer_encoding != "chunked") return void(refuse(501, "only the chunked transfer coding is supported"));
    chunked_ = true;
    state_ = State::chunk_size;
    return;
  }
  std::size_t length = 0;
  if (has_length) {
    // from_chars takes no leading space or sign for an unsigned number, and the check on `end`
    // rejects trailing characters: "+5" and "5x" are malformed, as is a number too large for
    // size_t.
    const auto [end, error] = std::from_chars(content_length.data(), content_length.data() + content_length.size(), length);
    if (content_length.empty() || error != std::errc() || end != content_length.data() + content_length.size()) {
      return void(refuse(400, "malformed Content-Length"));
    }
  }
  // Decided from the announced length, before any of the body is collected.
  if (length > limits_.max_body_bytes) {
    return void(refuse(413, "the body is larger than " + std::to_string(limits_.max_body_bytes) + " bytes"));
  }
  remaining_ = length;
  state_ = length > 0 ? State::length_body : State::done;
}

// With 10 bytes remaining and 4 in the buffer, it moves 4, leaves 6 and returns false; bytes
// beyond the body stay in the buffer for the next step.
bool RequestReader::take_body() {
  const std::size_t take = std::min(remaining_, buffer_.size() - at_);
  request_.body.append(buffer_, at_, take);
  at_ += take;
  remaining_ -= take;
  return remaining_ == 0;
}

// Each round does one step of the current state. It returns when bytes are wanting, on a refusal
// or when the request is complete; at_ and state_ let the next call resume at that point.
RequestReader::Progress RequestReader::advance() {
  for (;;) {
    // request_line, header_line and head_complete return nothing, so this is where their refusals
    // end the loop.
    if (progress_ == Progress::refused) return progress_;
    std::string_view line;
    switch (state_) {
      case State::head: {
        // An empty method means that the request line has not been read yet; request_line refuses
        // an empty one, so this cannot be mistaken later.
        if (request_.method.empty()) {
          // Empty lines before a request are allowed and ignored.
          while (at_ < buffer_.size() && (buffer_[at_] == '\r' || buffer_[at_] == '\n')) ++at_;
          if (at_ < buffer_.size()) started_ = true;
        }
        // Measured after the skipped empty lines, which therefore do not count towards the size of
        // the head.
        const std::size_t before = at_;
        const Line got = take_line(line, limits_.max_head_bytes);
        if (got == Line::wanting) return progress_;
        head_bytes_ += at_ - before;
        // take_line bounds a single line; the sum also stops a head made of many short ones.
        if (got == Line::too_long || head_bytes_ > limits_.max_head_bytes) {
          return refuse(431, "the request head is larger than " + std::to_string(limits_.max_head_bytes) + " bytes");
        }
        if (request_.method.empty()) {
          request_line(line);
        } else if (line.empty()) {
          head_complete();
        } else {
          header_line(line);
        }
        break;
      }
      case State::length_body:
        if (!take_body()) return progress_;
        state_ = State::done;
        break;
      case State::chunk_size: {
        const Line got = take_line(line, kMaxChunkLine);
        if (got == Line::too_long) return refuse(400, "malformed chunk size");
        if (got == Line::wanting) return progress_;
        // Without a ';', find gives npos and substr keeps the whole line.
        const std::string_view digits = trimmed(line.substr(0, line.find(';')));
        std::size_t size = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
          // A hexadecimal number too large for size_t is a body too large (413); text that is no
          // number is an error of form (400).
          return refuse(error == std::errc::result_out_of_range ? 413 : 400, "malformed chunk size");
        }
        // Subtracting avoids the overflow that adding a huge size could cause, and cannot wrap
        // because the body never passes the limit. With a limit of 100 and 90 bytes collected, a
        // chunk of "b" (11) is refused.
        if (size > limits_.max_body_bytes - request_.body.size()) {
          return refuse(413, "the body is larger than " + std::to_string(limits_.max_body_bytes) + " bytes");
        }
        remaining_ = size;
        state_ = size == 0 ? State::trailers : State::chunk_data;
        break;
      }
      case State::chunk_data:
        if (!take_body()) return progress_;
        state_ = State::chunk_end;
        break;
      case State::chunk_end: {
        // Only the line end may follow a chunk's data. A length of 1 leaves room for the '\r'; any
        // other character there is refused.
        const Line got = take_line(line, 1);
        if (got == Line::too_long || (got == Line::taken && !line.empty())) return refuse(400, "malformed chunk");
        if (got == Line::wanting) return progress_;
        state_ = State::chunk_size;
        break;
      }
      // Trailer fields are counted and dropped, never added to the headers. They share the
      // headers' limit: after 60 headers, 4 trailers pass and the fifth is refused when the limit
      // is 64.
      case State::trailers: {
        const Line got = take_line(line, limits_.max_head_bytes);
        if (got == Line::too_long) return refuse(431, "trailer field too large");
        if (got == Line::wanting) return progress_;
        if (line.empty()) {
          state_ = State::done;
        } else if (++trailers_ + request_.headers.size() > limits_.max_headers) {
          return refuse(431, "more than " + std::to_string(limits_.max_headers) + " header fields");
        }
        break;
      }
      case State::done:
        // The body is already here, or there was none, so nobody needs to be told to go on.
        awaits_continue_ = false;
        progress_ = Progress::complete;
        // Erasing moves the bytes that remain, so it waits until many are consumed or none would
        // be left to move.
        if (at_ >= kCompactAt || at_ == buffer_.size()) {
          buffer_.erase(0, at_);
          at_ = 0;
        }
        return progress_;
    }
    // Safe for `line`, which starts anew on each round.
    if (at_ >= kCompactAt) {
      buffer_.erase(0, at_);
      at_ = 0;
    }
  }
}

}  // namespace devplane
