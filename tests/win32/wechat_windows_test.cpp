// Window discovery, scoring and the native tray restore against real
// windows: WeChat's played by a copy of the helper named weixin.exe,
// Explorer's notification area by the helper's tray role.
#include <gtest/gtest.h>

#include "desktop_programs.h"
#include "platform/desktop.h"
#include "vexel/core/native_tray.h"
#include "vexel/core/window_discovery.h"

namespace {

using win32_test::Program;

class WeChatWindows : public ::testing::Test {
 protected:
  win32_test::TempFolder folder;
  std::filesystem::path weixin = folder.path() / "weixin.exe";

  void SetUp() override { std::filesystem::copy_file(win32_test::helper_exe(), weixin); }
  std::filesystem::path out(const std::string& name) { return folder.path() / name; }
};

TEST_F(WeChatWindows, TheMainWindowOfWeixinExeWinsOverALookAlikeOfAnotherProgram) {
  // Same class and title, but another executable: enumerated first or not,
  // it scores lower.
  Program look_alike(win32_test::helper_exe(), {"wechat"}, out("look_alike.out"));
  const auto other = look_alike.first_line();
  Program wechat(weixin, {"wechat"}, out("wechat.out"));
  const auto windows = wechat.first_line();
  ASSERT_EQ(windows.size(), 3u);
  ASSERT_EQ(other.size(), 3u);

  const std::string image = vexel::_get_process_image_name(wechat.pid());
  EXPECT_EQ(vexel::executable_name(image), "weixin.exe") << image;
  const auto found = vexel::find_wechat_window();
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, windows[0]);
  EXPECT_EQ(vexel::get_window_title(*found), "微信");
  EXPECT_EQ(vexel::get_window_class(*found), "Qt51514QWindowIcon");
  EXPECT_GT(vexel::_wechat_window_score(windows[0], "微信", "Qt51514QWindowIcon", image),
            vexel::_wechat_window_score(other[0], "微信", "Qt51514QWindowIcon",
                                        vexel::_get_process_image_name(look_alike.pid())));
}

TEST_F(WeChatWindows, TrayRestoreShowsAHiddenWeChatThroughItsIcon) {
  Program wechat(weixin, {"wechat", "--hidden"}, out("wechat.out"));
  const auto windows = wechat.first_line();
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_FALSE(vexel::wechat_main_window_visible());
  Program tray(win32_test::helper_exe(), {"tray", std::to_string(windows[1]), std::to_string(windows[2]), "1"},
               out("tray.out"));
  tray.first_line();

  EXPECT_TRUE(vexel::restore_wechat_from_native_tray(0.3));
  EXPECT_TRUE(vexel::is_window_visible(windows[0]));
}

TEST_F(WeChatWindows, TrayRestoreFailsWhenTheWindowStaysHidden) {
  // The icon takes the messages but WeChat does not show itself: the caller
  // must go on to its other way of restoring.
  Program wechat(weixin, {"wechat", "--hidden", "--ignore-tray"}, out("wechat.out"));
  const auto windows = wechat.first_line();
  ASSERT_EQ(windows.size(), 3u);
  Program tray(win32_test::helper_exe(), {"tray", std::to_string(windows[1]), std::to_string(windows[2]), "1"},
               out("tray.out"));
  tray.first_line();

  EXPECT_FALSE(vexel::restore_wechat_from_native_tray(0.1));
  EXPECT_FALSE(vexel::is_window_visible(windows[0]));
}

TEST_F(WeChatWindows, AProgramTheAgentStartsRunsOutsideItsProcessTree) {
  // As when the agent restarts WeChat: stopping the agent (taskkill /T on
  // its tree) must leave WeChat running. The shell (Explorer) becomes its
  // parent.
  ASSERT_EQ(win32_test::run_helper({"shell-process"}, out("shell.out")), 0);
  const long long shell = std::stoll(win32_test::read_file(out("shell.out")));
  ASSERT_NE(shell, 0) << "no shell window: nothing to start the program from";
  ASSERT_TRUE(platform::desktop().start_program(weixin.string()));
  std::optional<platform::WindowHandle> window;
  const double deadline = platform::clock().monotonic() + 20;
  while (!(window = vexel::find_wechat_window()) && platform::clock().monotonic() < deadline) {
    platform::clock().sleep(0.05);
  }
  ASSERT_TRUE(window);
  const auto pid = platform::desktop().window_process_id(*window);
  ASSERT_EQ(win32_test::run_helper({"parent-of", std::to_string(pid)}, out("parent.out")), 0);
  const std::string parent = win32_test::read_file(out("parent.out"));
  EXPECT_EQ(std::stoll(parent), shell) << parent;
  platform::desktop().post_message(*window, 0x0010 /* WM_CLOSE */, 0, 0);
}

}  // namespace
