#pragma once
// A connected chat page on a simulated WeChat, with the library's log and
// send audit captured in files of the test's own and read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/random.h"
#include "connection_fixture.h"
#include "support/sim_scene.h"
#include "vexel/core/wechat_window.h"
#include "vexel/features/chat/chat_window.h"
#include "vexel/settings.h"

namespace vexel_test {

// Contacts Tom (remark "Tom Lee"), Alice and Bob; groups 测试群 and 项目群.
inline sim::WeChatScenario office_wechat() {
  sim::WeChatScenario wechat;
  wechat.contact("Tom", "Tom Lee").contact("Alice").contact("Bob");
  wechat.group("测试群", {"Alice", "Bob"}).group("项目群", {"Tom"});
  wechat.session("测试群", "测试群 Bob: 早上好").session("Alice", "Alice 好的");
  return wechat;
}

class ChatScene {
 public:
  explicit ChatScene(const sim::WeChatScenario& wechat = office_wechat(),
                     std::vector<std::string> allowed_groups = {})
      : scene_(wechat) {
    randomness::seed(7);
    vexel::Settings s = vexel::settings();
    s.ALLOWED_GROUPS = std::move(allowed_groups);
    vexel::reload_settings(s);
    window_.connect();
    page_ = std::make_unique<vexel::ChatWindow>(window_);
  }

  sim::TestScene& scene() { return scene_; }
  sim::WeChat& wechat() { return scene_.wechat(); }
  vexel::WeChatWindow& window() { return window_; }
  vexel::ChatWindow& page() { return *page_; }
  const LibraryLog& log() const { return log_; }

  // Texts WeChat received, as "chat: text".
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& s : wechat().sent()) out.push_back(s.chat + ": " + s.text);
    return out;
  }
  bool minimised() { return scene_.desktop().is_iconic(wechat().main_window()); }

  std::vector<jsonx::ordered_json> audit() const {
    std::vector<jsonx::ordered_json> out;
    const std::string all = read_bytes(vexel::path_from_utf8(vexel::settings().SEND_AUDIT_LOG_FILE));
    std::size_t start = 0;
    while (start < all.size()) {
      std::size_t end = all.find("\r\n", start);
      if (end == std::string::npos) end = all.size();
      if (auto record = jsonx::parse_ordered(all.substr(start, end - start))) out.push_back(*record);
      start = end + 2;
    }
    return out;
  }
  // "phase attempt ok" or "phase attempt failed ExceptionType" per record.
  std::vector<std::string> audit_summary() const {
    std::vector<std::string> out;
    for (const auto& r : audit()) {
      out.push_back(r["phase"].get<std::string>() + " " + std::to_string(r["attempt"].get<int>()) + " " +
                    (r["success"].get<bool>() ? "ok" : "failed " + r["exception_type"].get<std::string>()));
    }
    return out;
  }

 private:
  LibraryLog log_;
  sim::TestScene scene_;
  vexel::WeChatWindow window_;
  std::unique_ptr<vexel::ChatWindow> page_;
};

}  // namespace vexel_test
