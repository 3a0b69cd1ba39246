// The landmark table against the simulated WeChat: the library's flows
// (search and send, history, the group page, announcements) pass through
// states that show every landmark of their features, and no state calls one
// missing.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "chat_fixture.h"
#include "group_fixture.h"
#include "support/landmark_watch.h"
#include "vexel/core/landmark_check.h"
#include "vexel/core/window_discovery.h"

namespace {

namespace f = vexel::landmarks::feature;

constexpr unsigned kLibraryFeatures =
    f::SEND | f::SEARCH | f::SESSION_SCAN | f::GROUP_PANEL | f::ANNOUNCEMENTS | f::HISTORY | f::LISTENER_WINDOWS;

std::vector<uia::Element> wechat_windows() {
  std::vector<uia::Element> out;
  for (auto h : vexel::wechat_process_windows()) out.push_back(uia::from_handle(h));
  return out;
}

// A search for "Tom" that shows every kind of heading and row.
sim::WeChatScenario every_heading() {
  sim::WeChatScenario wechat = vexel_test::office_wechat();
  wechat.search["Tom"] = jsonx::json::parse(R"json([
    {"heading": "最常使用"}, {"cell": "Tom"},
    {"heading": "联系人"}, {"cell": "Tom Lee", "chat": "Tom"}, {"view_all": "查看全部(3)"},
    {"heading": "群聊"}, {"cell": "项目群"},
    {"heading": "功能"}, {"function": "搜一搜 Tom"},
    {"heading": "聊天记录"},
    {"heading": "搜索网络结果"}, {"web": "搜索 Tom"}])json");
  return wechat;
}

sim::WeChatScenario group(std::vector<std::string> members = {"Alice", "Bob"}, std::string announcement = "") {
  sim::WeChatScenario wechat = vexel_test::group_wechat(std::move(members));
  wechat.groups.back().announcement = std::move(announcement);
  wechat.message("测试群", "time", "09:00").message("测试群", "text", "早上好").message("测试群", "link", "周报");
  return wechat;
}

std::vector<std::string> many(int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back("成员" + std::to_string(i));
  return out;
}

TEST(LandmarkCheck, TheLibrarysFlowsMeetEveryLandmarkOfTheirFeaturesAndNoneIsMissing) {
  struct Case {
    const char* flow;
    sim::WeChatScenario wechat;
    std::function<bool(vexel::WeChatWindow&)> run;
  };
  const Case cases[] = {
      {"a send through a search popup with every heading", every_heading(),
       [](vexel::WeChatWindow& w) { return vexel::ChatWindow(w).send_to("Tom", "你好"); }},
      {"a group chat's history and its detail panel", group(),
       [](vexel::WeChatWindow& w) {
         vexel::GroupManager page(w);
         return !vexel::ChatWindow(w).get_chat_history("测试群", "group", "all").empty() && page._open_group_chat("测试群") &&
                page._open_group_detail();
       }},
      {"the members of a group larger than its panel", group(many(20)),
       [](vexel::WeChatWindow& w) { return vexel::GroupManager(w).get_group_members("测试群").size() == 20; }},
      {"a new nickname in a group", group(),
       [](vexel::WeChatWindow& w) { return vexel::GroupManager(w).set_group_nickname("测试群", "Kesu"); }},
      {"an announcement replaced", group({"Alice", "Bob"}, "旧公告"),
       [](vexel::WeChatWindow& w) { return vexel::GroupManager(w).modify_announcement("测试群", "新公告"); }},
  };
  std::set<std::string> found, missing;
  for (const auto& c : cases) {
    vexel_test::LibraryLog log;
    sim::TestScene scene(c.wechat);
    testsupport::LandmarkWatch watch(scene);
    vexel::WeChatWindow window;
    window.connect();
    EXPECT_TRUE(c.run(window)) << c.flow;
    watch.look();
    found.insert(watch.found().begin(), watch.found().end());
    for (const auto& m : watch.missing()) missing.insert(std::string(c.flow) + ": " + m);
  }
  EXPECT_EQ(missing, std::set<std::string>{});
  for (const auto* landmark : vexel::landmarks::ALL) {
    if (landmark->features & kLibraryFeatures) EXPECT_TRUE(found.count(std::string(landmark->id))) << landmark->id;
  }
}

// Of a Name that holds a mark, the path shows the mark alone: the rest
// names a person.
TEST(LandmarkCheck, APathShowsOfANameOnlyTheMarkItWasFoundBy) {
  sim::WeChatScenario wechat = vexel_test::office_wechat();
  wechat.session("Amy", "Amy 以上是打招呼的消息");
  sim::TestScene scene(wechat);
  std::string path;
  for (const auto& finding : vexel::find_landmarks(wechat_windows())) {
    if (finding.landmark == &vexel::landmarks::GREETING_MARK) path = finding.path;
  }
  EXPECT_EQ(path, "Window.mmui::MainWindow > Pane.mmui::XView > List#session_list > ListItem#session_item_… "
                  "\"…以上是打招呼的消息\"");
}

}  // namespace
