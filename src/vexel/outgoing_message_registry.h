#pragma once
// Messages the library itself sent to a group, remembered for a while so
// that their echo in the group's message list is not taken for a new
// message. Shared by the threads that send and listen through one client;
// each operation runs whole under the registry's lock.
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace vexel {

// Non-breaking and four-per-em spaces become spaces, white-space runs one
// space, surrounding white space removed.
std::string _normalize_message_text(std::string_view text);

// Equal non-empty texts match; otherwise the shorter (at least 12
// characters) must occur inside the longer.
bool _is_same_outgoing_message(std::string_view expected, std::string_view actual);

struct _OutgoingRecord {
  std::string group;
  std::string content;   // normalised
  double expires_at = 0;  // platform clock, monotonic seconds
  int remaining_hits = 0;
};

class OutgoingMessageRegistry {
 public:
  explicit OutgoingMessageRegistry(double ttl_seconds = 60.0) : ttl_seconds_(ttl_seconds) {}
  OutgoingMessageRegistry(const OutgoingMessageRegistry&) = delete;
  OutgoingMessageRegistry& operator=(const OutgoingMessageRegistry&) = delete;

  double ttl_seconds() const { return ttl_seconds_; }

  // Remembers one sent message; content that normalises to "" is not kept.
  void record(const std::string& group, std::string_view content, int max_hits = 8);
  // True when the message matches a remembered one of the same group, which
  // uses up one of its hits. Drops expired records from the front first.
  bool should_ignore(const std::string& group, std::string_view content);
  // Records still held (expired ones go only in should_ignore).
  std::size_t size();

 private:
  double ttl_seconds_;
  std::mutex mutex_;
  // Recording order, oldest first: with one time to live the front is
  // always the first to expire.
  std::deque<_OutgoingRecord> records_;
};

}  // namespace vexel
