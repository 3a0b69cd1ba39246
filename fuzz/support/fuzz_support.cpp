#include "support/fuzz_support.h"

#include <filesystem>
#include <random>
#include <string>

#include "agent/state_store.h"

namespace fuzzing {

namespace {

sim::DesktopScenario fuzz_scenario() {
  sim::WeChatScenario wechat;
  wechat.contact("Alice").contact("Bob").contact("Carol", "Carol Chen");
  wechat.group("项目群", {"Alice", "Bob"}).group("家庭群", {"Carol"});
  wechat.session("项目群", "项目群 Bob: 早上好 09:12")
      .session("Alice", "Alice 明天见")
      .session("Bob", "Bob 好的")
      .session("Zed", "Zed 以上是打招呼的消息");
  wechat.friend_request("Amy", "Amy 等待验证");
  sim::DesktopScenario scenario;
  scenario.wechat = wechat;
  return scenario;
}

// A folder of its own, so parallel fuzzing jobs never share a database.
std::filesystem::path scratch_dir() {
  return std::filesystem::temp_directory_path() / ("kesu-fuzz-" + std::to_string(std::random_device{}()));
}

// Removes the scratch folder when the process ends normally.
struct ScratchDb {
  std::filesystem::path dir = scratch_dir();
  agent::Database db = open_fresh();

  agent::Database open_fresh() {
    std::filesystem::remove_all(dir);
    agent::Database opened = agent::open_db(dir);
    opened.exec("PRAGMA synchronous = OFF");
    return opened;
  }
  ~ScratchDb() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

}  // namespace

FuzzScene::FuzzScene() : world_(clock_, fuzz_scenario()), guard_(world_.bundle()) {}

agent::Database& empty_scratch_db() {
  static ScratchDb scratch;
  scratch.db.exec("DELETE FROM commands; DELETE FROM state;");
  return scratch.db;
}

}  // namespace fuzzing
