#include "vexel/core/wechat_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "connection_fixture.h"
#include "support/sim_scene.h"
#include "vexel/core/accessibility_setup.h"
#include "vexel/core/errors.h"

namespace {

using vexel_test::LibraryLog;

sim::DesktopScenario desktop_with(const sim::WeChatScenario& wechat) {
  sim::DesktopScenario scenario;
  scenario.wechat = wechat;
  return scenario;
}

std::string hwnd_text(platform::WindowHandle h) { return std::to_string(h); }

// A logged-in client whose chat list is long enough that a healthy tree
// reaches the node count's cap.
sim::WeChatScenario chatty_wechat() {
  sim::WeChatScenario wechat;
  for (int i = 0; i < 12; ++i) wechat.session("联系人" + std::to_string(i), "联系人" + std::to_string(i) + " 你好");
  return wechat;
}

TEST(Connection, HandleAndWrapperNeedAConnection) {
  LibraryLog log;
  sim::TestScene scene(sim::WeChatScenario{});
  vexel::WeChatWindow window;

  EXPECT_FALSE(window.is_connected());
  for (auto read : std::vector<std::function<void()>>{[&] { window.hwnd(); }, [&] { window.uia(); }}) {
    try {
      read();
      ADD_FAILURE() << "read without a connection";
    } catch (const vexel::WeChatNotFoundError& e) {
      EXPECT_STREQ(e.what(), "未连接到微信");
    }
  }
  EXPECT_EQ(window.title(), "");
  EXPECT_EQ(window.class_name(), "");
  EXPECT_FALSE(window.activate());
}

TEST(Connection, ConnectsToTheVisibleMainWindow) {
  LibraryLog log;
  sim::TestScene scene(chatty_wechat());
  auto& client = scene.wechat();
  vexel::WeChatWindow window;

  ASSERT_TRUE(window.connect());

  EXPECT_TRUE(window.is_connected());
  EXPECT_EQ(window.hwnd(), client.main_window());
  EXPECT_EQ(window.uia()->root().name(), "微信");
  EXPECT_EQ(window.title(), "微信");
  EXPECT_EQ(window.class_name(), "Qt51514QWindowIcon");
  EXPECT_EQ(scene.desktop().foreground_window(), client.main_window());
  EXPECT_TRUE(scene.transcript().of("logged_in").empty());

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"INFO", "正在检查辅助功能环境..."},
      {"DEBUG", "注册表 RunningState 已正确设置"},
      {"DEBUG", "系统屏幕阅读器标志已处于开启状态"},
      {"INFO", "正在查找微信窗口..."},
      {"INFO", "找到微信窗口: HWND=" + hwnd_text(client.main_window())},
      {"INFO", "当前窗口不是主窗口（ClassName=Qt51514QWindowIcon），检查是否在登录界面..."},
      {"INFO", "正在初始化 UIAutomation..."},
      {"DEBUG", "已绑定窗口: 微信"},
      {"DEBUG", "UIA 健康检查: 控件树节点数=20"},
      {"INFO", "成功连接到微信"},
  };
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& r : log.records()) got.push_back({r.level, r.message});
  EXPECT_EQ(got, expected);
}

TEST(Connection, FailsWithoutAWeChatWindow) {
  LibraryLog log;
  sim::WeChatScenario wechat;
  wechat.running = false;
  sim::TestScene scene(wechat);
  vexel::WeChatWindow window;

  try {
    window.connect();
    ADD_FAILURE() << "connected to nothing";
  } catch (const vexel::WeChatNotFoundError& e) {
    EXPECT_STREQ(e.what(), "未找到微信窗口，请确保微信正在运行。");
  }
  EXPECT_FALSE(window.is_connected());
}

TEST(Connection, EntersFromTheLoginWindowAndTakesTheWindowThatFollows) {
  struct Case {
    const char* what;
    std::string main_class;
    std::string final_line_level;
    std::string final_line_prefix;
  };
  const std::vector<Case> cases = {
      {"main window with a MainWindow class", "QtMainWindowIcon", "INFO", "主窗口已出现: HWND="},
      {"main window with the usual Qt class", "Qt51514QWindowIcon", "WARNING",
       "未检测到 MainWindow，使用当前窗口: HWND="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryLog log;
    sim::WeChatScenario wechat;
    wechat.logged_in = false;
    wechat.main_window_class = c.main_class;
    wechat.reaction_delay = 1.2;  // the main window shows a little after the click
    sim::TestScene scene(wechat);
    auto& client = scene.wechat();
    vexel::WeChatWindow window;

    ASSERT_TRUE(window.connect());

    EXPECT_EQ(scene.transcript().of("logged_in").size(), 1u);
    EXPECT_EQ(window.hwnd(), client.main_window());
    EXPECT_EQ(window.uia()->root().class_name(), "mmui::MainWindow");
    EXPECT_EQ(log.count("INFO", "检测到登录界面，尝试点击'进入微信'按钮..."), 1);
    EXPECT_TRUE(log.has(c.final_line_level, c.final_line_prefix + hwnd_text(client.main_window())));
    EXPECT_TRUE(log.has("INFO", "成功连接到微信"));
  }
}

TEST(Connection, LoginButtonWithoutAreaGetsARawPressAtItsCentre) {
  LibraryLog log;
  sim::WeChatScenario wechat;
  wechat.logged_in = false;
  sim::TestScene scene(wechat);
  auto& client = scene.wechat();
  const auto login = client.login_window();
  {
    auto guard = scene.desktop().lock();
    // No width: both element clicks refuse it, the raw press is all that is left.
    scene.desktop().window(login)->root->find_by_name("进入微信")->rect = {821, 560, 821, 601};
  }
  vexel::WeChatWindow window;

  ASSERT_TRUE(window.connect());

  EXPECT_EQ(scene.desktop().cursor_pos(), (platform::Point{821, 580}));
  EXPECT_TRUE(log.has("INFO", "已点击'进入微信'按钮，等待登录完成..."));
  // The press hit nothing: still the login window, taken after the wait.
  EXPECT_TRUE(scene.transcript().of("logged_in").empty());
  EXPECT_EQ(window.hwnd(), login);
  EXPECT_TRUE(log.has("WARNING", "未检测到 MainWindow，使用当前窗口: HWND=" + hwnd_text(login)));
}

TEST(Connection, HiddenWindowComesBackOnlyThroughTheTray) {
  struct Case {
    const char* what;
    std::function<void(sim::TestScene&)> arrange;
    bool restored;
    std::string line_level;
    std::string line;
  };
  auto explorer_closed = [](sim::TestScene& s) {
    s.desktop().process_table().find(s.world().tray().explorer_pid())->refuses_open = true;
  };
  const std::vector<Case> cases = {
      {"native tray message", [](sim::TestScene&) {}, true, "INFO", "尝试通过原生托盘消息恢复微信窗口"},
      {"icon clicked through UI Automation", explorer_closed, true, "DEBUG", "点击微信托盘图标成功"},
      {"icon in the hidden-icons pop-up",
       [explorer_closed](sim::TestScene& s) {
         explorer_closed(s);
         auto& client = s.wechat();
         auto& tray = s.world().tray();
         tray.remove_icons_of(client.tray_window());
         tray.add_icon({client.tray_window(), sim::WeChat::kTrayIconId, sim::WeChat::kTrayCallbackMessage, "微信",
                        true, false});
       },
       true, "DEBUG", "点击托盘展开按钮成功"},
      {"no icon anywhere",
       [explorer_closed](sim::TestScene& s) {
         explorer_closed(s);
         s.world().tray().remove_icons_of(s.wechat().tray_window());
       },
       false, "WARNING", "检测到微信窗口不可见，但未能通过托盘图标恢复，已跳过窗口兜底激活。"},
      {"icon that does not react",
       [](sim::TestScene& s) {
         auto& desktop = s.desktop();
         auto guard = desktop.lock();
         desktop.window(s.wechat().tray_window())->on_message = nullptr;
       },
       false, "WARNING", "托盘图标点击后，微信窗口仍未恢复为可见状态。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryLog log;
    sim::WeChatScenario wechat;
    wechat.hidden_to_tray = true;
    sim::TestScene scene(wechat);
    auto& client = scene.wechat();
    c.arrange(scene);
    vexel::WeChatWindow window;

    ASSERT_TRUE(window.connect());

    // Bound either way; never shown directly when the tray failed.
    EXPECT_TRUE(window.is_connected());
    EXPECT_EQ(window.hwnd(), client.main_window());
    EXPECT_EQ(scene.desktop().is_window_visible(client.main_window()), c.restored);
    EXPECT_TRUE(log.has(c.line_level, c.line));
  }
}

TEST(Connection, ScreenReaderAndRegistryRepairsWithoutARestart) {
  struct Case {
    const char* what;
    bool narrator_key;
    std::optional<std::uint32_t> running_state;
    bool screen_reader;
    std::string level;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"RunningState missing: created", true, std::nullopt, true, "INFO", "注册表 RunningState 缺失，已创建为 1"},
      {"Narrator key missing", false, std::nullopt, true, "WARNING",
       "注册表检查失败: 访问注册表失败: The system cannot find the file specified."},
      {"screen-reader flag off", true, 1u, false, "INFO", "系统屏幕阅读器标志原为关闭，已开启"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryLog log;
    auto scenario = desktop_with(sim::WeChatScenario{});
    scenario.narrator_key = c.narrator_key;
    scenario.narrator_running_state = c.running_state;
    scenario.screen_reader = c.screen_reader;
    sim::TestScene scene(scenario);
    const auto pid = scene.wechat().pid();
    vexel::WeChatWindow window;

    ASSERT_TRUE(window.connect());

    EXPECT_EQ(scene.wechat().pid(), pid) << "restarted";
    EXPECT_TRUE(log.has(c.level, c.line));
    EXPECT_TRUE(scene.desktop().screen_reader);
  }
}

TEST(Connection, ShallowTreeOnlyWarns) {
  LibraryLog log;
  sim::WeChatScenario wechat;
  wechat.full_tree = false;
  sim::TestScene scene(wechat);
  vexel::WeChatWindow window;

  ASSERT_TRUE(window.connect());

  EXPECT_TRUE(window.is_connected());
  EXPECT_TRUE(log.has("DEBUG", "UIA 健康检查: 控件树节点数=3"));
  EXPECT_TRUE(log.has("WARNING", "UIA 控件树较少（仅 3 个节点），继续按当前会话执行，不再仅凭该检测结果触发重启。"));
}

TEST(Connection, RepairedRunningStateRestartsWeChatAndReconnects) {
  LibraryLog log;
  auto scenario = desktop_with(chatty_wechat());
  scenario.narrator_running_state = 0u;
  scenario.screen_reader = false;  // the running client started without the full tree
  sim::TestScene scene(scenario);
  auto& client = scene.wechat();
  const auto old_pid = client.pid();
  vexel::WeChatWindow window;

  ASSERT_TRUE(window.connect());

  EXPECT_NE(client.pid(), old_pid);
  EXPECT_EQ(scene.transcript().of("logged_in").size(), 1u) << "the restarted client was entered once";
  EXPECT_TRUE(window.is_connected());
  EXPECT_EQ(window.hwnd(), client.main_window());
  EXPECT_EQ(std::get<std::uint32_t>(*scene.desktop().registry().get(vexel::NARRATOR_KEY, "RunningState")), 1u);
  EXPECT_TRUE(log.has("WARNING", "检测到 RunningState 原值为 0，正在重启微信以使修复生效..."));
  EXPECT_TRUE(log.has("INFO", "微信重启完成，新窗口: HWND=" + hwnd_text(client.main_window())));
  EXPECT_TRUE(log.has("DEBUG", "重启后 UIA 健康检查 (1/10): 节点数=20"));
  EXPECT_TRUE(log.has("INFO", "成功连接到微信（重启后）"));
  EXPECT_FALSE(log.has("INFO", "成功连接到微信"));
}

TEST(Connection, RestartFailuresRaiseAndLeaveItDisconnected) {
  struct Case {
    const char* what;
    bool shallow_tree;
    std::function<void(sim::TestScene&)> arrange;
    std::string message;
  };
  const std::string exe = sim::WeChatScenario{}.image_path;
  const std::vector<Case> cases = {
      {"executable gone", false, [exe](sim::TestScene& s) { s.desktop().remove_program_file(exe); },
       "辅助功能设置已变更但无法自动重启微信。请手动重启微信后重试。"},
      {"restarted client shows no window", false,
       [exe](sim::TestScene& s) { s.desktop().register_launcher(exe, [] {}); },
       "微信已重启但主窗口未出现，请确认微信已登录后重试。"},
      {"restarted client keeps a shallow tree", true, [](sim::TestScene&) {},
       "微信重启后 UIA 控件树仍然为空（3 个节点）。请确认微信已完全登录并显示主界面后重试。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryLog log;
    sim::WeChatScenario wechat;
    if (c.shallow_tree) wechat.full_tree = false;
    auto scenario = desktop_with(wechat);
    scenario.narrator_running_state = 0u;
    sim::TestScene scene(scenario);
    c.arrange(scene);
    vexel::WeChatWindow window;

    try {
      window.connect();
      ADD_FAILURE() << "connected";
    } catch (const vexel::WeChatNotFoundError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    EXPECT_FALSE(window.is_connected());
    EXPECT_THROW(window.uia(), vexel::WeChatNotFoundError);
    EXPECT_TRUE(log.has("INFO", "已断开微信连接"));
  }
}

TEST(Connection, DisconnectAndRefresh) {
  LibraryLog log;
  sim::TestScene scene(sim::WeChatScenario{});
  vexel::WeChatWindow window;
  ASSERT_TRUE(window.connect());
  const auto first = window.uia();

  window.disconnect();
  EXPECT_FALSE(window.is_connected());
  EXPECT_THROW(window.hwnd(), vexel::WeChatNotFoundError);
  EXPECT_EQ(window.class_name(), "");
  EXPECT_EQ(log.count("INFO", "已断开微信连接"), 1);

  ASSERT_TRUE(window.refresh());
  EXPECT_TRUE(window.is_connected());
  EXPECT_NE(window.uia(), first);
  // A wrapper handed out before stays usable.
  EXPECT_EQ(first->root().name(), "微信");
  EXPECT_EQ(log.count("INFO", "成功连接到微信"), 2);
}

TEST(Connection, ReadersNeverSeeARefreshHalfDone) {
  LibraryLog log;
  sim::TestScene scene(sim::WeChatScenario{});
  vexel::WeChatWindow window;
  ASSERT_TRUE(window.connect());

  std::atomic<bool> done{false};
  std::thread refresher([&] {
    for (int i = 0; i < 5; ++i) window.refresh();
    done = true;
  });
  int failures = 0, reads = 0;
  while (!done) {
    try {
      if (window.uia()->root().name() != "微信") ++failures;
      if (window.hwnd() != scene.wechat().main_window()) ++failures;
    } catch (const std::exception&) {
      ++failures;
    }
    ++reads;
    std::this_thread::yield();
  }
  refresher.join();
  EXPECT_EQ(failures, 0) << "of " << reads << " reads";
}

}  // namespace
