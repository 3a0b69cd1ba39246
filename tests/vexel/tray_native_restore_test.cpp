#include "vexel/core/native_tray.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "connection_fixture.h"
#include "support/sim_scene.h"
#include "vexel/core/tray_data.h"

namespace {

using vexel_test::LibraryLog;

struct Received {
  unsigned message;
  std::uintptr_t wparam;
  std::intptr_t lparam;
  bool operator==(const Received&) const = default;
};

// What a window receives, recorded before its own handling; with
// `swallow` the window ignores it (a client that does not react).
std::shared_ptr<std::vector<Received>> record_messages(sim::Desktop& desktop, platform::WindowHandle hwnd,
                                                       bool swallow = false) {
  auto log = std::make_shared<std::vector<Received>>();
  auto guard = desktop.lock();
  sim::Window* w = desktop.window(hwnd);
  auto inner = w->on_message;
  w->on_message = [log, inner, swallow](sim::Window& self, unsigned m, std::uintptr_t wp, std::intptr_t lp) {
    log->push_back({m, wp, lp});
    if (swallow || !inner) return std::intptr_t{0};
    return inner(self, m, wp, lp);
  };
  return log;
}

constexpr unsigned kDown = 0x201, kUp = 0x202, kDouble = 0x203;

Received tray_event(unsigned event) {
  return {sim::WeChat::kTrayCallbackMessage, sim::WeChat::kTrayIconId, static_cast<std::intptr_t>(event)};
}

sim::WeChatScenario hidden_wechat() {
  sim::WeChatScenario wechat;
  wechat.hidden_to_tray = true;
  return wechat;
}

std::size_t explorer_blocks(sim::TestScene& scene) {
  return scene.desktop().process_table().find(scene.world().tray().explorer_pid())->memory.size();
}

TEST(NativeTrayRestore, RestoresTheHiddenWindowAndStopsOnceItShows) {
  struct Case {
    const char* what;
    bool in_overflow;
    bool shifted_layout;
  };
  const std::vector<Case> cases = {
      {"icon on the taskbar", false, false},
      {"icon among the hidden icons", true, false},
      {"data behind a leading pointer", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryLog log;
    sim::TestScene scene(hidden_wechat());
    auto& client = scene.wechat();
    auto& tray = scene.world().tray();
    tray.remove_icons_of(client.tray_window());
    tray.add_icon({client.tray_window(), sim::WeChat::kTrayIconId, sim::WeChat::kTrayCallbackMessage, "微信",
                   c.in_overflow, c.shifted_layout});
    auto received = record_messages(scene.desktop(), client.tray_window());
    const std::size_t blocks = explorer_blocks(scene);
    const double before = scene.elapsed();

    EXPECT_TRUE(vexel::restore_wechat_from_native_tray());

    EXPECT_TRUE(scene.desktop().is_window_visible(client.main_window()));
    // The client restores on the button's release: the double click is
    // never posted.
    EXPECT_EQ(*received, (std::vector<Received>{tray_event(kDown), tray_event(kUp)}));
    EXPECT_DOUBLE_EQ(scene.elapsed() - before, 1.6);
    EXPECT_EQ(explorer_blocks(scene), blocks) << "remote buffer left in Explorer";
    EXPECT_TRUE(log.has("INFO", "尝试通过原生托盘消息恢复微信窗口"));
    const auto toolbar = c.in_overflow ? tray.overflow_toolbar() : tray.taskbar_toolbar();
    EXPECT_TRUE(log.has("DEBUG", "读取原生托盘工具栏: hwnd=" + vexel::hex_handle(toolbar) + ", buttons=1"));
    EXPECT_TRUE(log.has("DEBUG", "已投递微信托盘消息: event=WM_LBUTTONUP, hwnd=" +
                                     vexel::hex_handle(client.tray_window()) + ", callback=0x464, uid=0x1"));
  }
}

TEST(NativeTrayRestore, PostsEveryEventOfEveryDistinctIconWhileTheWindowStaysHidden) {
  struct Case {
    const char* what;
    int taskbar_copies;
    int overflow_copies;
    int buttons;  // distinct (window, uid, callback) per toolbar
  };
  const std::vector<Case> cases = {
      {"one icon", 1, 0, 1},
      {"the same icon twice in one toolbar", 2, 0, 1},
      {"the same icon in both toolbars", 2, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryLog log;
    sim::TestScene scene(hidden_wechat());
    auto& client = scene.wechat();
    auto& tray = scene.world().tray();
    tray.remove_icons_of(client.tray_window());
    for (int i = 0; i < c.taskbar_copies + c.overflow_copies; ++i) {
      tray.add_icon({client.tray_window(), sim::WeChat::kTrayIconId, sim::WeChat::kTrayCallbackMessage, "微信",
                     i >= c.taskbar_copies, false});
    }
    auto received = record_messages(scene.desktop(), client.tray_window(), /*swallow=*/true);
    const double before = scene.elapsed();

    // Every event posted, but the window stayed hidden: no success.
    EXPECT_FALSE(vexel::restore_wechat_from_native_tray());

    EXPECT_FALSE(scene.desktop().is_window_visible(client.main_window()));
    std::vector<Received> expected;
    for (int b = 0; b < c.buttons; ++b) {
      for (unsigned e : {kDown, kUp, kDouble}) expected.push_back(tray_event(e));
    }
    EXPECT_EQ(*received, expected);
    EXPECT_NEAR(scene.elapsed() - before, 0.8 * 3 * c.buttons, 1e-9);
    EXPECT_EQ(log.starting_with("DEBUG", "微信原生托盘候选: ").size(), static_cast<std::size_t>(c.buttons));
  }
}

TEST(NativeTrayRestore, FalseWithNothingPostedWhenNoUsableIconExists) {
  struct Case {
    const char* what;
    std::function<void(sim::TestScene&)> arrange;
  };
  const std::vector<Case> cases = {
      {"no taskbar and no overflow window",
       [](sim::TestScene& s) {
         s.desktop().destroy_window(s.world().tray().taskbar());
         s.desktop().destroy_window(s.world().tray().overflow_window());
       }},
      {"zero callback, a handle that is no window, another program's icon",
       [](sim::TestScene& s) {
         auto& client = s.wechat();
         auto& tray = s.world().tray();
         tray.remove_icons_of(client.tray_window());
         tray.add_icon({client.tray_window(), 1, 0, "微信", false, false});
         tray.add_icon({0x7FFF0, 1, sim::WeChat::kTrayCallbackMessage, "微信", false, false});
         auto& tool = vexel_test::add_program_window(s.desktop(), "C:\\Apps\\tool.exe", "ToolWnd", "Tool", false);
         tray.add_icon({tool.handle, 1, 0x401, "Tool", true, false});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryLog log;
    sim::TestScene scene(hidden_wechat());
    auto& client = scene.wechat();
    c.arrange(scene);
    auto received = record_messages(scene.desktop(), client.tray_window());

    EXPECT_FALSE(vexel::restore_wechat_from_native_tray());

    EXPECT_TRUE(received->empty());
    EXPECT_FALSE(scene.desktop().is_window_visible(client.main_window()));
    EXPECT_FALSE(log.has("INFO", "尝试通过原生托盘消息恢复微信窗口"));
    EXPECT_TRUE(log.has("DEBUG", "未从原生托盘数据中找到微信图标"));
  }
}

TEST(NativeTrayRestore, ExplorerFailuresAreLoggedAndLeaveNothingBehind) {
  LibraryLog log;
  sim::TestScene scene(hidden_wechat());
  auto* explorer = scene.desktop().process_table().find(scene.world().tray().explorer_pid());
  const std::string pid = std::to_string(explorer->pid);
  const std::size_t blocks = explorer->memory.size();

  explorer->refuses_allocation = true;
  EXPECT_FALSE(vexel::restore_wechat_from_native_tray());
  EXPECT_EQ(log.count("DEBUG", "无法在托盘工具栏进程中分配内存: pid=" + pid), 2);
  EXPECT_EQ(explorer->memory.size(), blocks);

  explorer->refuses_open = true;
  EXPECT_FALSE(vexel::restore_wechat_from_native_tray());
  EXPECT_EQ(log.count("DEBUG", "无法打开托盘工具栏进程: pid=" + pid), 2);
}

TEST(NativeTrayRestore, PostsToAWindowNamedForWeChatOfAnotherExecutable) {
  LibraryLog log;
  sim::TestScene scene(hidden_wechat());
  auto& tray = scene.world().tray();
  tray.remove_icons_of(scene.wechat().tray_window());
  auto& helper = vexel_test::add_program_window(scene.desktop(), "C:\\Apps\\helper.exe", "HelperWnd",
                                                "WeChat 助手", false);
  auto received = record_messages(scene.desktop(), helper.handle);
  tray.add_icon({helper.handle, 7, 0x5000, "WeChat 助手", false, false});

  // Posted to the helper, but WeChat's own window stays hidden: false, so
  // the caller goes on to its other way of restoring.
  EXPECT_FALSE(vexel::restore_wechat_from_native_tray(0.1));
  EXPECT_EQ(*received, (std::vector<Received>{{0x5000, 7, kDown}, {0x5000, 7, kUp}, {0x5000, 7, kDouble}}));
}

TEST(TrayData, ButtonAndDataLayoutsForEachPointerWidth) {
  // A 64-bit TBBUTTON: idCommand at 4, dwData at 16.
  platform::Bytes button64(32, 0);
  button64[4] = 0xFE, button64[5] = 0xFF, button64[6] = 0xFF, button64[7] = 0xFF;  // -2
  for (int i = 0; i < 8; ++i) button64[16 + i] = static_cast<std::uint8_t>(0x11 * (i + 1));
  const auto parsed64 = vexel::parse_toolbar_button(button64, 64);
  ASSERT_TRUE(parsed64);
  EXPECT_EQ(parsed64->id_command, -2);
  EXPECT_EQ(parsed64->data, 0x8877665544332211ULL);
  EXPECT_FALSE(vexel::parse_toolbar_button(platform::Bytes(31, 0), 64));

  // A 32-bit TBBUTTON: dwData at 12.
  platform::Bytes button32(20, 0);
  button32[4] = 0x2A;
  button32[12] = 0x78, button32[13] = 0x56, button32[14] = 0x34, button32[15] = 0x12;
  const auto parsed32 = vexel::parse_toolbar_button(button32, 32);
  ASSERT_TRUE(parsed32);
  EXPECT_EQ(parsed32->id_command, 42);
  EXPECT_EQ(parsed32->data, 0x12345678u);
  EXPECT_FALSE(vexel::parse_toolbar_button(platform::Bytes(19, 0), 32));

  platform::Bytes data(32, 0);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
  using T = vexel::TrayTarget;
  const T first{0x0807060504030201ULL, 0x0C0B0A09u, 0x100F0E0Du};
  const T second{0x100F0E0D0C0B0A09ULL, 0x14131211u, 0x18171615u};
  const T third{0x04030201u, 0x08070605u, 0x0C0B0A09u};
  EXPECT_EQ(vexel::tray_data_candidates(data, 64), (std::vector<T>{first, second, third}));
  EXPECT_EQ(vexel::tray_data_candidates(platform::Bytes(data.begin(), data.begin() + 24), 64),
            (std::vector<T>{first, third}));
  EXPECT_EQ(vexel::tray_data_candidates(data, 32), (std::vector<T>{third}));
  EXPECT_TRUE(vexel::tray_data_candidates(platform::Bytes(11, 1), 64).empty());
}

TEST(TrayData, SummaryNamesEveryField) {
  vexel::_TrayButton b;
  b.toolbar = 0x200A0;
  b.index = 3;
  b.id_command = 1000;
  b.data = 0x7FF610000000ULL;
  b.target_hwnd = 0x1234;
  b.uid = 1;
  b.callback = 0x464;
  b.class_name = "Qt51514TrayIconMessageWindowClass";
  b.title = "";
  b.exe_path = "C:\\WeChat\\Weixin.exe";
  EXPECT_EQ(b.summary(),
            "toolbar=0x000200A0 index=3 idCommand=0x3E8 dwData=0x7FF610000000 target_hwnd=0x00001234 "
            "uid=0x1 callback=0x464 class=\"Qt51514TrayIconMessageWindowClass\" title=\"\" "
            "exe=\"C:\\\\WeChat\\\\Weixin.exe\"");
}

}  // namespace
