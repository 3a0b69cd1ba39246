#include "vexel/core/window_discovery.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>

#include "connection_fixture.h"
#include "platform/platform.h"
#include "support/sim_scene.h"
#include "vexel/core/accessibility_setup.h"
#include "vexel/core/errors.h"

namespace {

using vexel_test::add_program_window;
using vexel_test::kQtClass;
using vexel_test::kWeChatExe;

sim::DesktopScenario empty_desktop() { return {}; }

TEST(WindowScore, RulesAddUp) {
  struct Case {
    const char* what;
    std::string exe;
    std::string cls;
    std::string title;
    bool visible;
    int score;
  };
  const std::vector<Case> cases = {
      {"visible main window", kWeChatExe, kQtClass, "微信", true, 140},
      {"main window hidden to the tray", kWeChatExe, kQtClass, "微信", false, 120},
      {"WeChat Qt window without the title", "D:\\WeChat\\WECHAT.EXE", kQtClass, "", true, 130},
      {"another program's Qt window", "C:\\Apps\\player.exe", "Qt5QWindowIcon", "Player", true, 30},
      {"lower-case qt is no Qt class", kWeChatExe, "qtwindow", "微信", true, 110},
      {"auxiliary process, Qt and title", "C:\\WeChat\\WeChatAppEx.exe", kQtClass, "微信", true, -160},
      {"auxiliary process, hidden", "C:\\WeChat\\wechatappex.exe", "Chrome_WidgetWin_0", "微信", false, -210},
      {"no executable path", "", kQtClass, "微信", true, 40},
  };
  sim::TestScene scene(empty_desktop());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto& w = add_program_window(scene.desktop(), c.exe, c.cls, c.title, c.visible);
    EXPECT_EQ(vexel::_wechat_window_score(w.handle, c.title, c.cls, c.exe), c.score);
  }
}

struct WindowDef {
  std::string exe;
  std::string cls;
  std::string title;
  bool visible = true;
};

TEST(FindWeChatWindow, ChoosesBestCandidateThenFallbacks) {
  const std::string appex = "C:\\WeChat\\WeChatAppEx.exe";
  struct Case {
    const char* what;
    // Created in this order, so the last one is frontmost.
    std::vector<WindowDef> windows;
    std::optional<int> expected;  // index into `windows`
  };
  const std::vector<Case> cases = {
      {"visible main window beats another Qt program",
       {{kWeChatExe, kQtClass, "微信"}, {"C:\\Apps\\player.exe", "Qt5QWindowIcon", "Player"}},
       0},
      {"visible WeChat window without title outranks the hidden main window",
       {{kWeChatExe, kQtClass, "微信", false}, {kWeChatExe, kQtClass, "", true}},
       1},
      {"another program's Qt window wins when WeChat has none",
       {{"C:\\Apps\\player.exe", "Qt5QWindowIcon", "Player"}, {"C:\\Apps\\edit.exe", "Edit", "Notes"}},
       0},
      {"equal scores: the front window",
       {{kWeChatExe, kQtClass, "微信"}, {kWeChatExe, kQtClass, "微信"}},
       1},
      {"windows outside the filter are never candidates",
       {{kWeChatExe, "Chrome_WidgetWin_0", "Weixin"}},
       std::nullopt},
      {"only auxiliary windows: the Qt class fallback",
       {{appex, "Chrome_WidgetWin_0", "微信"}, {appex, kQtClass, "小程序"}},
       1},
      {"only auxiliary windows: the exact-title fallback",
       {{appex, "Chrome_WidgetWin_0", "微信"}, {appex, "Chrome_WidgetWin_0", "微信小程序"}},
       0},
      {"nothing that looks like WeChat", {{"C:\\Apps\\edit.exe", "Edit", "Notes"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::TestScene scene(empty_desktop());
    std::vector<platform::WindowHandle> handles;
    for (const auto& w : c.windows) {
      handles.push_back(add_program_window(scene.desktop(), w.exe, w.cls, w.title, w.visible).handle);
    }
    const auto found = vexel::find_wechat_window();
    if (c.expected) {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(*found, handles[*c.expected]);
    } else {
      EXPECT_FALSE(found.has_value());
    }
  }
}

TEST(FindWeChatWindow, PrefersSimulatedClientMainWindowOverItsOtherWindows) {
  sim::WeChatScenario wechat;
  wechat.hidden_to_tray = true;
  sim::TestScene scene(wechat);
  // Hidden main window (120) against the tray message window (110) and
  // the auxiliary window (never a candidate).
  EXPECT_EQ(vexel::find_wechat_window(), scene.wechat().main_window());
}

TEST(RegistryCheck, MakesRunningStateOneWithoutCreatingTheKey) {
  struct Case {
    const char* what;
    bool key;
    std::optional<platform::RegistryValue> value;
    bool denied;
    std::optional<vexel::RegistryCheckResult> result;
    std::string error_prefix;
    int writes;
  };
  using R = vexel::RegistryCheckResult;
  const std::vector<Case> cases = {
      {"value absent: created", true, std::nullopt, false, R::created_missing, "", 1},
      {"value 0: repaired", true, std::uint32_t{0}, false, R::fixed_zero, "", 1},
      {"value 1: left alone", true, std::uint32_t{1}, false, R::unchanged, "", 0},
      {"other number: left alone", true, std::uint32_t{7}, false, R::unchanged, "", 0},
      {"text value: left alone", true, std::string("0"), false, R::unchanged, "", 0},
      {"key missing", false, std::nullopt, false, std::nullopt, "访问注册表失败: ", 0},
      {"access denied", true, std::uint32_t{0}, true, std::nullopt, "访问注册表时权限被拒绝: ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::DesktopScenario scenario;
    scenario.narrator_key = c.key;
    scenario.narrator_running_state.reset();
    sim::TestScene scene(scenario);
    auto& registry = scene.desktop().registry();
    if (c.value) registry.set(vexel::NARRATOR_KEY, "RunningState", *c.value);
    if (c.denied) registry.deny(vexel::NARRATOR_KEY);

    if (c.result) {
      EXPECT_EQ(vexel::check_and_fix_registry(), *c.result);
      const auto after = registry.get(vexel::NARRATOR_KEY, "RunningState");
      ASSERT_TRUE(after.has_value());
      if (c.writes) EXPECT_EQ(std::get<std::uint32_t>(*after), 1u);
      if (!c.writes) EXPECT_EQ(*after, *c.value);
    } else {
      try {
        vexel::check_and_fix_registry();
        ADD_FAILURE() << "no RegistryError";
      } catch (const vexel::RegistryError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(c.error_prefix, 0), 0u) << e.what();
        EXPECT_GT(std::string(e.what()).size(), c.error_prefix.size()) << "the system's text follows";
      }
      EXPECT_EQ(registry.has_key(vexel::NARRATOR_KEY), c.key);
    }
    EXPECT_EQ(registry.writes(), c.writes);
  }
}

TEST(ScreenReaderFlag, SwitchedOnOnlyWhenOff) {
  for (bool initially_on : {true, false}) {
    SCOPED_TRACE(initially_on ? "already on" : "off");
    sim::DesktopScenario scenario;
    scenario.screen_reader = initially_on;
    sim::TestScene scene(scenario);
    EXPECT_EQ(vexel::ensure_screen_reader_flag(), !initially_on);
    EXPECT_TRUE(scene.desktop().screen_reader);
    EXPECT_EQ(scene.desktop().screen_reader_writes, initially_on ? 0 : 1);
  }
}

TEST(RestartWeChat, EndsTheProcessTreeAndStartsTheSameExecutable) {
  sim::WeChatScenario wechat;
  sim::TestScene scene(wechat);
  auto& client = scene.wechat();
  const auto old_pid = client.pid();
  const auto old_appex = client.appex_window();
  const double before = scene.elapsed();

  ASSERT_TRUE(vexel::restart_wechat_process(client.main_window()));

  EXPECT_TRUE(client.running());
  EXPECT_NE(client.pid(), old_pid);
  EXPECT_EQ(scene.desktop().process_table().find(old_pid), nullptr);
  EXPECT_FALSE(scene.desktop().is_window(old_appex));
  EXPECT_EQ(vexel::_get_process_image_name(client.pid()), wechat.image_path);
  // A restarted client asks to enter the account again.
  EXPECT_NE(client.login_window(), 0u);
  EXPECT_GE(scene.elapsed() - before, 2.0);
}

TEST(RestartWeChat, RefusesWhenTheExecutableCannotBeStartedAgain) {
  sim::WeChatScenario wechat;
  sim::TestScene scene(wechat);
  auto& client = scene.wechat();
  const auto pid = client.pid();

  EXPECT_FALSE(vexel::restart_wechat_process(0));
  scene.desktop().remove_program_file(wechat.image_path);
  EXPECT_FALSE(vexel::restart_wechat_process(client.main_window()));
  // Nothing was killed on the way.
  EXPECT_EQ(client.pid(), pid);
  EXPECT_NE(client.main_window(), 0u);
}

TEST(WindowHelpers, AnswerFalseOrEmptyForAWindowThatIsGone) {
  sim::WeChatScenario wechat;
  sim::TestScene scene(wechat);
  const auto main = scene.wechat().main_window();

  EXPECT_EQ(vexel::get_window_title(main), "微信");
  EXPECT_EQ(vexel::get_window_class(main), wechat.main_window_class);
  ASSERT_TRUE(vexel::minimize_window(main));
  EXPECT_TRUE(scene.desktop().is_iconic(main));
  ASSERT_TRUE(vexel::bring_window_to_front(main));
  EXPECT_FALSE(scene.desktop().is_iconic(main));
  EXPECT_EQ(scene.desktop().foreground_window(), main);

  scene.desktop().window(main)->refuses_foreground = true;
  EXPECT_FALSE(vexel::bring_window_to_front(main));

  const platform::WindowHandle gone = 0x7777;
  EXPECT_EQ(vexel::get_window_title(gone), "");
  EXPECT_EQ(vexel::get_window_class(gone), "");
  EXPECT_FALSE(vexel::is_window_visible(gone));
  EXPECT_FALSE(vexel::minimize_window(gone));
  EXPECT_FALSE(vexel::bring_window_to_front(gone));
  EXPECT_EQ(vexel::_get_process_image_name(424242), "");
}

}  // namespace
