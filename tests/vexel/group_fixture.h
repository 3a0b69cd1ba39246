#pragma once
// A connected group page on a simulated WeChat, with the library's log
// captured.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/random.h"
#include "connection_fixture.h"
#include "support/sim_scene.h"
#include "vexel/core/wechat_window.h"
#include "vexel/features/groups/group_manager.h"

namespace vexel_test {

// Group 测试群 with the given members, nickname "Kesu 小号", no announcement.
inline sim::WeChatScenario group_wechat(std::vector<std::string> members = {"Alice", "Bob"}) {
  sim::WeChatScenario wechat;
  wechat.contact("Alice").contact("Bob");
  wechat.group("测试群", std::move(members));
  wechat.groups.back().my_nickname = "Kesu 小号";
  wechat.session("测试群", "测试群 Bob: 早上好").session("Alice", "Alice 好的");
  return wechat;
}

class GroupScene {
 public:
  explicit GroupScene(const sim::WeChatScenario& wechat = group_wechat()) : scene_(wechat) {
    randomness::seed(11);
    window_.connect();
    page_ = std::make_unique<vexel::GroupManager>(window_);
  }

  sim::TestScene& scene() { return scene_; }
  sim::WeChat& wechat() { return scene_.wechat(); }
  vexel::GroupManager& page() { return *page_; }
  const LibraryLog& log() const { return log_; }
  const sim::Group& group(const std::string& name = "测试群") { return *wechat().group(name); }
  std::vector<jsonx::ordered_json> transcript(const std::string& event) { return scene_.transcript().of(event); }
  bool minimised() { return scene_.desktop().is_iconic(wechat().main_window()); }

 private:
  LibraryLog log_;
  sim::TestScene scene_;
  vexel::WeChatWindow window_;
  std::unique_ptr<vexel::GroupManager> page_;
};

}  // namespace vexel_test
