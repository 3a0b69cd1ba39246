/*
 * Reads an optional count from the scenario and counts property reads of the main window down to
 * its destruction.
 */
#include "walk_fault.h"

#include <stdexcept>

namespace wechat_sim {

std::optional<int> vanish_after_reads_of(const jsonx::json& document) {
  if (!document.is_object()) return std::nullopt;
  auto wechat = document.find("wechat");
  if (wechat == document.end() || !wechat->is_object()) return std::nullopt;
  auto reads = wechat->find("vanish_after_reads");
  if (reads == wechat->end() || reads->is_null()) return std::nullopt;
  // The range is checked as long long, before the value is narrowed to int.
  if (!reads->is_number_integer() || reads->get<long long>() < 1 || reads->get<long long>() > 1'000'000'000) {
    throw std::invalid_argument("scenario: wechat.vanish_after_reads must be a positive integer");
  }
  return reads->get<int>();
}

// With a count of 3, the third read destroys the window; at zero later reads do nothing.
void WalkFault::after_read(platform::WindowHandle window) {
  if (reads_left_ <= 0) return;
  sim::WeChat* wechat = world_.wechat();
  if (!wechat || window == 0 || window != wechat->main_window()) return;
  if (--reads_left_ == 0) world_.desktop().destroy_window(window);
}

}  // namespace wechat_sim
