// The landmark table against the simulated WeChat in the states that show
// its landmarks: with a group chat and its detail panel open, every
// landmark of those states is found, and none is called missing.
#include <gtest/gtest.h>

#include <set>

#include "group_fixture.h"
#include "vexel/core/landmark_check.h"
#include "vexel/core/window_discovery.h"

namespace {

std::vector<uia::Element> wechat_windows() {
  std::vector<uia::Element> out;
  for (auto h : vexel::wechat_process_windows()) out.push_back(uia::from_handle(h));
  return out;
}

TEST(LandmarkCheck, AnOpenGroupChatAndItsPanelShowEveryLandmarkOfThoseStates) {
  auto wechat = vexel_test::group_wechat();
  wechat.message("测试群", "time", "09:00").message("测试群", "text", "早上好").message("测试群", "link", "周报");
  vexel_test::GroupScene scene(wechat);
  ASSERT_TRUE(scene.page()._open_group_chat("测试群"));
  ASSERT_TRUE(scene.page()._open_group_detail());

  std::set<std::string> found, missing;
  for (const auto& finding : vexel::find_landmarks(wechat_windows())) {
    if (finding.found) found.insert(std::string(finding.landmark->id));
    if (finding.missing()) missing.insert(std::string(finding.landmark->id));
  }
  EXPECT_EQ(missing, std::set<std::string>{});
  for (const char* id : {"SESSION_LIST", "SESSION_ITEM", "SEARCH_BOX", "CHATS_TAB", "CONTACTS_TAB", "CHAT_INPUT",
                         "CHAT_INPUT_CLASS", "MESSAGE_LIST", "CHAT_INFO_BUTTON", "TEXT_MESSAGE", "TIME_OR_NOTICE",
                         "BUBBLE_MESSAGE", "GROUP_PANEL", "MEMBER_CELL", "ANNOUNCEMENT_ROW"}) {
    EXPECT_TRUE(found.count(id)) << id;
  }
}

}  // namespace
