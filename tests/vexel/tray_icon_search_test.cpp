/*
 * Checks the search for WeChat's tray icon on a simulated desktop: which elements count as the
 * icon or the expand button, where the search looks, what it must leave unread, and how a click is
 * reported. The searching tests start with WeChat hidden to the tray and may move, remove or nest
 * the icon before find_wechat_tray_icon runs. Log lines tell them whether the expand button was
 * clicked.
 */
#include "vexel/core/tray_icon_search.h"

#include <gtest/gtest.h>

#include "connection_fixture.h"
#include "support/sim_scene.h"

namespace {

using sim::ControlType;
using vexel_test::LibraryLog;

sim::WeChatScenario hidden_wechat() {
  sim::WeChatScenario wechat;
  wechat.hidden_to_tray = true;
  return wechat;
}

// The icon is added back with the same window, id and callback message, so a click on it still
// reaches the client and brings its window back.
void move_icon_to_overflow(sim::TestScene& scene) {
  auto& client = scene.wechat();
  auto& tray = scene.world().tray();
  tray.remove_icons_of(client.tray_window());
  tray.add_icon({client.tray_window(), sim::WeChat::kTrayIconId, sim::WeChat::kTrayCallbackMessage, "微信", true,
                 false});
}

// The taskbar's tray pane in the scene.
sim::Node& tray_pane(sim::TestScene& scene) {
  auto* taskbar = scene.desktop().window(scene.world().tray().taskbar());
  // The scene must have a taskbar with this pane. The reference points into the live tree, so a
  // caller that changes it takes the desktop lock first.
  return *taskbar->root->find([](const sim::Node& n) { return n.class_name == "TrayNotifyWnd"; });
}

TEST(TrayIconSearch, IconAndExpandButtonTests) {
  struct Case {
    ControlType type;
    std::string name;
    std::string cls;
    bool icon;
    bool expand;
  };
  // Either the name or the class can be enough. The icon's name may go on after "WeChat", and the
  // same unrelated name passes as the expand button with class TrayChevron but not with
  // SystemTray.
  const std::vector<Case> cases = {
      {ControlType::Button, "微信", "", true, false},
      {ControlType::Button, "WeChat - 3 条新消息", "", true, false},
      {ControlType::Button, "", "WeChatTrayIcon", true, false},
      {ControlType::Button, "wechat", "", false, false},  // case matters
      {ControlType::Button, "   ", "", false, false},
      {ControlType::Button, "显示隐藏的图标", "Button", false, true},
      {ControlType::Button, "Show hidden icons", "", false, true},
      {ControlType::Button, "通知 V 形", "", false, true},
      {ControlType::Button, "打开通知中心", "TrayChevron", false, true},
      {ControlType::Button, "打开通知中心", "SystemTray", false, false},
      {ControlType::Button, "音量", "Button", false, false},
  };
  sim::TestScene scene{sim::DesktopScenario{}};
  auto& window = sim::add_window(scene.desktop(), "样本", {0, 0, 500, 500});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.cls);
    sim::Node& node = window.root->add(c.type, c.name, "", c.cls).at({0, 0, 10, 10});
    const auto element = scene.element(node);
    EXPECT_EQ(vexel::is_tray_icon(element), c.icon);
    EXPECT_EQ(vexel::is_tray_expand_button(element), c.expand);
  }
  // Unreadable properties count as empty: neither test passes.
  sim::Node& gone = window.root->add(ControlType::Button, "微信", "", "Button");
  gone.unreadable = true;
  EXPECT_FALSE(vexel::is_tray_icon(scene.element(gone)));
  EXPECT_FALSE(vexel::is_tray_expand_button(scene.element(gone)));
}

TEST(TrayIconSearch, FindsTheIconOnTheTaskbarOrBehindTheExpandButton) {
  struct Case {
    const char* what;
    bool in_overflow;
    bool expand_clicked;
  };
  for (const Case& c : {Case{"on the taskbar", false, false}, Case{"among the hidden icons", true, true}}) {
    SCOPED_TRACE(c.what);
    // Created before the scene, so it is already in place when the search writes its debug lines.
    LibraryLog log;
    sim::TestScene scene(hidden_wechat());
    if (c.in_overflow) move_icon_to_overflow(scene);

    const auto icon = vexel::find_wechat_tray_icon();
    ASSERT_FALSE(icon.empty());
    EXPECT_EQ(icon.name(), "微信");
    // An icon on the taskbar must be found without a click on the expand button; only the hidden
    // one needs it.
    EXPECT_EQ(log.has("DEBUG", "点击托盘展开按钮成功"), c.expand_clicked);

    // It is the real icon: clicking it brings WeChat back.
    ASSERT_TRUE(vexel::click_tray_element(icon, "点击微信托盘图标"));
    // Clicking a look-alike would leave the main window hidden.
    EXPECT_TRUE(scene.desktop().is_window_visible(scene.wechat().main_window()));
    EXPECT_TRUE(log.has("DEBUG", "点击微信托盘图标成功"));
  }
}

TEST(TrayIconSearch, ReadsNothingOutsideTheNotificationArea) {
  // On an office PC the desktop holds browsers and Office documents whose
  // trees run thousands of elements deep; reading them takes seconds and
  // wakes their accessibility. The search reads Explorer's windows alone.
  for (const bool in_overflow : {false, true}) {
    SCOPED_TRACE(in_overflow ? "among the hidden icons" : "on the taskbar");
    LibraryLog log;
    sim::TestScene scene(hidden_wechat());
    if (in_overflow) move_icon_to_overflow(scene);
    // The title contains the icon's name too, so a search that went by window titles would be
    // drawn in here.
    auto& browser = sim::add_window(scene.desktop(), "微信网页版 - 浏览器", {0, 0, 1920, 1040}, "C:\\Apps\\browser.exe");
    {
      // Look-alikes at every level: a search that wandered in could take one.
      auto guard = scene.desktop().lock();
      sim::Node* level = browser.root.get();
      // Each level gets a button named like the icon and a pane with the tray's class, and the
      // next level goes inside that pane, 40 deep.
      for (int depth = 0; depth < 40; ++depth) {
        level->add(ControlType::Button, "微信", "", "").at({10, 10, 40, 40});
        level = &level->add(ControlType::Pane, "", "", "TrayNotifyWnd").at({0, 0, 1920, 1040});
      }
    }

    const auto icon = vexel::find_wechat_tray_icon();
    ASSERT_FALSE(icon.empty());
    // The look-alikes belong to the browser's process, so the process id proves that the real icon
    // was taken.
    EXPECT_EQ(icon.process_id(), scene.world().tray().explorer_pid());
    for (const platform::WindowHandle window : scene.desktop().z_order()) {
      // The taskbar and the overflow window are the two places the search may read. Any other
      // window, the browser included, must show no reads at all.
      if (window == scene.world().tray().taskbar() || window == scene.world().tray().overflow_window()) continue;
      EXPECT_EQ(scene.desktop().automation_reads_of(window), 0) << scene.desktop().window(window)->title;
    }
  }
}

TEST(TrayIconSearch, WalksTheTrayPaneWhenTheIconIsNestedDeeper) {
  LibraryLog log;
  sim::TestScene scene(hidden_wechat());
  scene.world().tray().remove_icons_of(scene.wechat().tray_window());
  {
    auto guard = scene.desktop().lock();
    // Each add returns the new child, so the chain nests: the button ends up three levels below
    // the tray pane, inside a pane and a group. The client's own icon was removed above, so this
    // button is the only one to find.
    tray_pane(scene)
        .add(ControlType::Pane, "容器", "", "Holder")
        .add(ControlType::Group, "", "", "")
        .add(ControlType::Button, "微信", "", "")
        .at({1820, 1045, 1850, 1075});
  }
  const auto icon = vexel::find_wechat_tray_icon();
  ASSERT_FALSE(icon.empty());
  EXPECT_EQ(icon.control_type(), ControlType::Button);
}

TEST(TrayIconSearch, NothingFoundWithoutAnIcon) {
  LibraryLog log;
  sim::TestScene scene(hidden_wechat());
  scene.world().tray().remove_icons_of(scene.wechat().tray_window());
  const double before = scene.elapsed();

  EXPECT_TRUE(vexel::find_wechat_tray_icon().empty());
  // The pop-up was opened and searched for its full wait.
  EXPECT_TRUE(log.has("DEBUG", "点击托盘展开按钮成功"));
  // The time is the scene's simulated time. A search that gave up as soon as the pop-up proved
  // empty would stay below 0.8 seconds.
  EXPECT_GE(scene.elapsed() - before, 0.8);
}

TEST(TrayIconSearch, FailedClickIsLoggedAndReported) {
  LibraryLog log;
  sim::TestScene scene(hidden_wechat());
  auto& window = sim::add_window(scene.desktop(), "样本", {0, 0, 500, 500});
  // The name alone would pass as the icon, so the failure below comes from the click and not from
  // the choice of element.
  sim::Node& flat = window.root->add(ControlType::Button, "微信", "", "");  // no area to click
  EXPECT_FALSE(vexel::click_tray_element(scene.element(flat), "点击微信托盘图标"));
  // Only the start of the line is compared, because the reason for the failure follows it.
  EXPECT_EQ(log.starting_with("DEBUG", "点击微信托盘图标失败: ").size(), 1u);
}

}  // namespace
