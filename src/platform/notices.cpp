#include "platform/notices.h"

#include <iostream>
#include <mutex>
#include <set>

namespace platform {
namespace {

struct Notices {
  std::mutex mutex;
  std::set<std::string> given;
  NoticeHandler handler;
};

Notices& notices() {
  static Notices instance;
  return instance;
}

}  // namespace

void set_notice_handler(NoticeHandler handler) {
  Notices& n = notices();
  std::lock_guard<std::mutex> lock(n.mutex);
  n.handler = std::move(handler);
}

void notice_once(const std::string& key, const std::string& message) {
  Notices& n = notices();
  NoticeHandler handler;
  {
    std::lock_guard<std::mutex> lock(n.mutex);
    if (!n.given.insert(key).second) return;
    handler = n.handler;
  }
  if (handler) {
    handler(message);
  } else {
    std::cerr << message << std::endl;
  }
}

}  // namespace platform
