#include "vexel/features/base_page.h"

#include <gtest/gtest.h>

#include "connection_fixture.h"
#include "support/sim_scene.h"
#include "vexel/core/errors.h"

namespace {

using vexel_test::LibraryLog;

TEST(BasePage, NeedsAConnectedWindow) {
  LibraryLog log;
  sim::TestScene scene(sim::WeChatScenario{});
  vexel::WeChatWindow window;
  vexel::BasePage page(window);

  EXPECT_THROW(page.uia(), vexel::WeChatNotFoundError);
  EXPECT_THROW(page.root(), vexel::WeChatNotFoundError);
  EXPECT_FALSE(page._minimize_window());

  ASSERT_TRUE(window.connect());
  EXPECT_EQ(page.root().name(), "微信");
  EXPECT_EQ(page.find_control({.control_type = "Button", .name = "通讯录"}).class_name(), "mmui::XTabBarItem");
  EXPECT_THROW(page.find_control({.name = "没有", .timeout = 0.5}), vexel::ControlNotFoundError);
}

TEST(BasePage, WaitDefaultsToTheOperationInterval) {
  sim::TestScene scene(sim::DesktopScenario{});
  vexel::WeChatWindow window;
  vexel::BasePage page(window);
  struct Case {
    double asked;
    double slept;
  };
  for (const Case& c : {Case{0, 0.3}, Case{1.5, 1.5}}) {
    const double before = scene.elapsed();
    EXPECT_EQ(&page.wait(c.asked), &page);
    EXPECT_NEAR(scene.elapsed() - before, c.slept, 1e-9);
  }
  const double before = scene.elapsed();
  page.wait().wait(0.2);
  EXPECT_NEAR(scene.elapsed() - before, 0.5, 1e-9);
}

TEST(BasePage, MinimisesWeChatWithoutRaising) {
  LibraryLog log;
  sim::TestScene scene(sim::WeChatScenario{});
  auto& client = scene.wechat();
  vexel::WeChatWindow window;
  vexel::BasePage page(window);
  ASSERT_TRUE(window.connect());

  EXPECT_TRUE(page._minimize_window());
  EXPECT_TRUE(scene.desktop().is_iconic(client.main_window()));

  // The client quit: its window is gone, minimising fails quietly.
  client.quit();
  EXPECT_FALSE(page._minimize_window());
}

}  // namespace
