#include "vexel/outgoing_message_registry.h"

#include <algorithm>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace vexel {
namespace {

constexpr std::size_t kMinContainedLength = 12;

}  // namespace

std::string _normalize_message_text(std::string_view text) {
  // U+00A0 and U+2005 are white space already, so collapsing turns them
  // into ordinary spaces along with every other run.
  return text::collapse(text);
}

bool _is_same_outgoing_message(std::string_view expected, std::string_view actual) {
  if (expected.empty() || actual.empty()) return false;
  if (expected == actual) return true;
  const bool expected_shorter = text::length(expected) <= text::length(actual);
  const std::string_view shorter = expected_shorter ? expected : actual;
  const std::string_view longer = expected_shorter ? actual : expected;
  if (text::length(shorter) < kMinContainedLength) return false;
  return longer.find(shorter) != std::string_view::npos;
}

void OutgoingMessageRegistry::record(const std::string& group, std::string_view content, int max_hits) {
  std::string normalised = _normalize_message_text(content);
  if (normalised.empty()) return;
  std::lock_guard lock(mutex_);
  records_.push_back({group, std::move(normalised), platform::clock().monotonic() + ttl_seconds_, max_hits});
}

bool OutgoingMessageRegistry::should_ignore(const std::string& group, std::string_view content) {
  std::lock_guard lock(mutex_);
  const double now = platform::clock().monotonic();
  const std::string normalised = _normalize_message_text(content);
  while (!records_.empty() && records_.front().expires_at < now) records_.pop_front();
  for (auto it = records_.begin(); it != records_.end(); ++it) {
    if (it->group != group || !_is_same_outgoing_message(it->content, normalised)) continue;
    if (--it->remaining_hits <= 0) records_.erase(it);
    return true;
  }
  return false;
}

std::size_t OutgoingMessageRegistry::size() {
  std::lock_guard lock(mutex_);
  return records_.size();
}

}  // namespace vexel
