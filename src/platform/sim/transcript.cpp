#include "platform/sim/transcript.h"

#include <cmath>

namespace sim {

Transcript::Transcript(const std::string& path) {
  if (!path.empty()) file_.open(path, std::ios::app | std::ios::binary);
}

void Transcript::record(double t, const std::string& event, const jsonx::ordered_json& members) {
  jsonx::ordered_json line = jsonx::ordered_json::object();
  // Milliseconds are enough and keep the lines readable.
  line["t"] = std::round(t * 1000.0) / 1000.0;
  line["event"] = event;
  for (auto it = members.begin(); it != members.end(); ++it) line[it.key()] = it.value();
  std::lock_guard guard(mutex_);
  lines_.push_back(line);
  if (file_.is_open()) {
    file_ << jsonx::dump(line) << '\n';
    file_.flush();
  }
}

std::vector<jsonx::ordered_json> Transcript::lines() const {
  std::lock_guard guard(mutex_);
  return lines_;
}

std::vector<jsonx::ordered_json> Transcript::of(const std::string& event) const {
  std::lock_guard guard(mutex_);
  std::vector<jsonx::ordered_json> out;
  for (const auto& line : lines_) {
    if (line["event"] == event) out.push_back(line);
  }
  return out;
}

}  // namespace sim
