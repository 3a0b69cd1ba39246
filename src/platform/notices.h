#pragma once
// One-time notices from below the library: a backend that had to take
// another way (a UI Automation client without a call, say) says so once
// per process, so an operator reading the log knows, without a line per
// call. The library routes them to its log; until then they go to
// standard error.
#include <functional>
#include <string>

namespace platform {

using NoticeHandler = std::function<void(const std::string& message)>;

// Installs where notices go; an empty handler restores standard error.
void set_notice_handler(NoticeHandler handler);

// Passes `message` on the first time `key` is given in this process.
void notice_once(const std::string& key, const std::string& message);

}  // namespace platform
