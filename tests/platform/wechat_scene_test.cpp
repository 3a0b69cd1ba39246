// The simulated WeChat as a scenario describes it: timed changes, login,
// the notification area, the accessibility tree and the files that tests
// of the real processes rely on.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "common/json.h"
#include "common/text.h"
#include "platform/desktop.h"
#include "platform/foreground.h"
#include "platform/platform.h"
#include "platform/uia.h"
#include "support/sim_scene.h"

namespace {

std::vector<std::string> row_names(const uia::Element& main) {
  uia::Conditions c;
  c.automation_id = "session_list";
  std::vector<std::string> out;
  uia::Element list = uia::Locator(main, c).find(0);
  if (!list) return out;
  for (const auto& row : list.children()) out.push_back(row.automation_id() + "=" + row.name());
  return out;
}

const char* const kScenario = R"({
  "wechat": {
    "running": true, "logged_in": true, "hidden_to_tray": false,
    "image_path": "C:\\Program Files\\WeChat\\Weixin.exe",
    "account": {"nickname": "Kesu"},
    "contacts": [{"name": "Alice"}, {"name": "Tom", "remark": "Tom Lee"}],
    "groups": [{"name": "测试群", "members": ["Alice", "Bob"], "my_nickname": "Kesu", "announcement": ""}],
    "sessions": [
      {"name": "测试群", "text": "测试群 Bob: 早上好 09:12"},
      {"name": "Tom", "text": "Tom 以上是打招呼的消息"},
      {"name": "Tom", "text": "Tom [图片]"}
    ],
    "friend_requests": [{"name": "Amy", "text": "Amy 等待验证"}],
    "events": [
      {"at": 3.0, "kind": "row_text", "name": "Tom", "occurrence": 1, "text": "Tom 在吗？"},
      {"at": 5.0, "kind": "row_add", "name": "Zed", "text": "Zed 以上是打招呼的消息", "index": 0},
      {"at": 7.0, "kind": "row_move", "name": "测试群", "occurrence": 0, "to": 3},
      {"at": 9.0, "kind": "row_remove", "name": "Zed", "occurrence": 0},
      {"at": 12.0, "kind": "quit"}
    ]
  }
})";

sim::DesktopScenario parse(const char* text) { return sim::scenario_from_json(*jsonx::parse(text)); }

TEST(WeChatScene, ScenarioEventsChangeRowsOnTime) {
  sim::TestScene scene(parse(kScenario));
  auto& wechat = scene.wechat();
  const uia::Element main = uia::from_handle(wechat.main_window());
  uia::Element second_tom = scene.element(*wechat.row_node("Tom", 1));

  struct Step {
    double at;
    std::vector<std::string> rows;
  };
  const Step steps[] = {
      {2.9, {"session_item_测试群=测试群 Bob: 早上好 09:12", "session_item_Tom=Tom 以上是打招呼的消息",
             "session_item_Tom=Tom [图片]"}},
      {3.1, {"session_item_测试群=测试群 Bob: 早上好 09:12", "session_item_Tom=Tom 以上是打招呼的消息",
             "session_item_Tom=Tom 在吗？"}},
      {5.1, {"session_item_Zed=Zed 以上是打招呼的消息", "session_item_测试群=测试群 Bob: 早上好 09:12",
             "session_item_Tom=Tom 以上是打招呼的消息", "session_item_Tom=Tom 在吗？"}},
      {7.1, {"session_item_Zed=Zed 以上是打招呼的消息", "session_item_Tom=Tom 以上是打招呼的消息",
             "session_item_Tom=Tom 在吗？", "session_item_测试群=测试群 Bob: 早上好 09:12"}},
      {9.1, {"session_item_Tom=Tom 以上是打招呼的消息", "session_item_Tom=Tom 在吗？",
             "session_item_测试群=测试群 Bob: 早上好 09:12"}},
  };
  for (const auto& step : steps) {
    scene.clock().advance(step.at - scene.elapsed());
    EXPECT_EQ(row_names(main), step.rows) << "at " << step.at;
  }
  // The row element changed in place: the same handle shows the new text.
  EXPECT_EQ(second_tom.name(), "Tom 在吗？");

  scene.clock().advance(12.1 - scene.elapsed());
  EXPECT_FALSE(wechat.running());
  EXPECT_THROW(main.name(), uia::ElementNotAvailable);
  for (platform::WindowHandle w : platform::desktop().enum_windows()) {
    EXPECT_NE(platform::desktop().window_text(w), "微信") << "no WeChat window after quitting";
  }
}

TEST(WeChatScene, LoginWindowButtonOpensTheMainWindow) {
  sim::WeChatScenario s;
  s.logged_in = false;
  s.reaction_delay = 1.0;
  s.session("Tom", "Tom hi");
  sim::TestScene scene(s);
  auto& wechat = scene.wechat();
  ASSERT_EQ(wechat.main_window(), 0u);
  uia::Element login = uia::from_handle(wechat.login_window());
  uia::Element enter;
  login.walk(10, false, [&](const uia::Element& e, int) {
    if (e.control_type() == uia::ControlType::Button && text::contains(e.name(), "进入微信")) enter = e;
    return !enter;
  });
  ASSERT_TRUE(enter);
  enter.click();
  // The click's own 0.5 s pause is shorter than the client's reaction.
  EXPECT_EQ(wechat.main_window(), 0u);
  scene.clock().advance(0.5);
  ASSERT_NE(wechat.main_window(), 0u);
  EXPECT_EQ(wechat.login_window(), 0u);
  EXPECT_EQ(platform::desktop().foreground_window(), wechat.main_window());
  EXPECT_EQ(scene.transcript().of("logged_in").size(), 1u);
}

TEST(WeChatScene, HiddenToTrayComesBackThroughItsIcon) {
  sim::WeChatScenario s;
  s.hidden_to_tray = true;
  sim::TestScene scene(s);
  auto& wechat = scene.wechat();
  auto& desktop = platform::desktop();
  const platform::WindowHandle main = wechat.main_window();
  ASSERT_NE(main, 0u);
  EXPECT_FALSE(desktop.is_window_visible(main));
  EXPECT_FALSE(uia::from_handle(main).empty()) << "a hidden window still has its element";

  // Click the icon through UI Automation of the taskbar.
  uia::Conditions tray;
  tray.class_name = "TrayNotifyWnd";
  tray.control_type = uia::ControlType::Pane;
  uia::Locator pane(uia::Element(), tray, 3);
  ASSERT_TRUE(pane.exists(0.2));
  uia::Conditions icon;
  icon.name = "微信";
  icon.control_type = uia::ControlType::Button;
  uia::Element button = uia::Locator(pane.element(), icon).find(0);
  ASSERT_TRUE(button);
  button.click();
  EXPECT_TRUE(desktop.is_window_visible(main));
  EXPECT_EQ(desktop.foreground_window(), main);

  // The close button hides it to the tray again.
  uia::Conditions close;
  close.name = "关闭";
  uia::Locator(uia::from_handle(main), close).element().click();
  EXPECT_FALSE(desktop.is_window_visible(main));
}

TEST(WeChatScene, ExplorersTrayDataLeadsToTheIconOwner) {
  sim::TestScene scene(sim::WeChatScenario{});
  auto& desktop = platform::desktop();
  const platform::WindowHandle taskbar = desktop.find_window("Shell_TrayWnd", std::nullopt);
  ASSERT_NE(taskbar, 0u);
  platform::WindowHandle toolbar = 0;
  for (auto child : desktop.enum_child_windows(taskbar)) {
    if (desktop.class_name(child) == "ToolbarWindow32") toolbar = child;
  }
  ASSERT_NE(toolbar, 0u);
  auto explorer = desktop.open_process_memory(desktop.window_process_id(toolbar));
  ASSERT_TRUE(explorer);
  const std::uint64_t buffer = explorer->allocate(4096);
  ASSERT_EQ(desktop.send_message(toolbar, 0x418, 0, 0), 1);
  ASSERT_EQ(desktop.send_message(toolbar, 0x417, 0, static_cast<std::intptr_t>(buffer)), 1);
  auto button = explorer->read(buffer, 64);
  ASSERT_TRUE(button);
  auto u64 = [](const platform::Bytes& b, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
  };
  auto data = explorer->read(u64(*button, 16), 128);
  ASSERT_TRUE(data);
  const platform::WindowHandle owner = u64(*data, 0);
  EXPECT_EQ(owner, scene.wechat().tray_window());
  const std::uint32_t callback = static_cast<std::uint32_t>(u64(*data, 8) >> 32);
  EXPECT_EQ(callback, sim::WeChat::kTrayCallbackMessage);

  // Posting the callback with a button-up restores the hidden window.
  scene.wechat().hide_to_tray();
  desktop.post_message(owner, callback, sim::WeChat::kTrayIconId, 0x201);
  EXPECT_FALSE(desktop.is_window_visible(scene.wechat().main_window()));
  desktop.post_message(owner, callback, sim::WeChat::kTrayIconId, 0x202);
  EXPECT_TRUE(desktop.is_window_visible(scene.wechat().main_window()));
}

int count_nodes(const uia::Element& root) {
  int count = 0;
  root.walk(4, true, [&](const uia::Element&, int) { return ++count < 20; });
  return count;
}

TEST(WeChatScene, TreeDependsOnTheScreenReaderWhenWeChatStarted) {
  for (bool reader : {false, true}) {
    sim::DesktopScenario scenario;
    scenario.screen_reader = reader;
    scenario.wechat = sim::WeChatScenario{}.session("Tom", "Tom hi");
    sim::TestScene scene(scenario);
    const uia::Element main = uia::from_handle(scene.wechat().main_window());
    EXPECT_EQ(count_nodes(main) < 5, !reader) << "screen reader " << reader;
    // Switching the flag later changes nothing until WeChat restarts.
    platform::desktop().set_screen_reader_flag(true);
    EXPECT_EQ(count_nodes(uia::from_handle(scene.wechat().main_window())) < 5, !reader);
    scene.wechat().quit();
    ASSERT_TRUE(scene.desktop().launch(scene.wechat().scenario().image_path));
    EXPECT_NE(scene.wechat().login_window(), 0u) << "a restarted client asks to enter first";
    EXPECT_EQ(scene.wechat().main_window(), 0u);
  }
}

TEST(WeChatScene, WindowsOnTheDesktop) {
  sim::DesktopScenario scenario = parse(kScenario);
  scenario.windows.push_back({"无标题 - 记事本", "Notepad", "C:\\Windows\\notepad.exe", true, {0, 0, 300, 300}});
  sim::TestScene scene(scenario);
  auto& desktop = platform::desktop();
  std::vector<std::string> seen;
  for (auto w : desktop.enum_windows()) {
    const std::string path = desktop.process_image_path(desktop.window_process_id(w));
    seen.push_back(path.substr(path.find_last_of('\\') + 1) + "|" + desktop.class_name(w) + "|" +
                   desktop.window_text(w) + "|" + (desktop.is_window_visible(w) ? "v" : "h"));
  }
  const std::vector<std::string> expected{
      "explorer.exe|NotifyIconOverflowWindow||h",
      "explorer.exe|Shell_TrayWnd||v",
      "WeChatAppEx.exe|Chrome_WidgetWin_0|微信|v",
      "Weixin.exe|Qt51514QWindowIcon|微信|v",
      "Weixin.exe|Qt51514TrayIconMessageWindowClass||h",
      "notepad.exe|Notepad|无标题 - 记事本|v",
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(desktop.foreground_window(), scene.wechat().main_window());
}

TEST(WeChatScene, LeftoverWindowsAndAnotherProgramThatTakesTheForeground) {
  sim::TestScene scene(parse(R"({
    "windows": [{"title": "无标题 - 记事本", "class_name": "Notepad", "image_path": "C:\\Windows\\notepad.exe",
                 "rect": [0, 0, 1920, 1080]}],
    "wechat": {
      "contacts": [{"name": "Alice"}],
      "groups": [{"name": "测试群", "members": ["Alice"]}],
      "sessions": [{"name": "测试群", "text": "测试群 Alice: 早"}],
      "friend_requests": [{"name": "Yan", "text": "Yan 等待验证"}],
      "open_windows": [{"kind": "apply", "for": "Kim"}, {"kind": "verify", "for": "Yan"}, {"kind": "chat", "for": "测试群"}],
      "events": [{"at": 2.0, "kind": "focus_steal", "title": "无标题 - 记事本"}]
    }
  })"));
  auto& wechat = scene.wechat();
  auto& desktop = platform::desktop();
  EXPECT_EQ(desktop.foreground_window(), wechat.main_window()) << "the main window shows first";
  ASSERT_NE(wechat.chat_window_of("测试群"), 0u);
  const auto confirm = [&](platform::WindowHandle window) {
    const platform::Rect r = desktop.window_rect(window);
    ASSERT_TRUE(platform::take_foreground(window));
    uia::click_at(r.left + r.width() * 36 / 100, r.top + r.height() * 94 / 100);
  };
  confirm(wechat.contacts().apply_window("Kim"));
  EXPECT_EQ(scene.transcript().of("friend_added").at(0)["name"], "Kim");
  // WM_CLOSE closes a leftover window without confirming it.
  const platform::WindowHandle verify = wechat.contacts().verify_window("Yan");
  ASSERT_NE(verify, 0u);
  desktop.post_message(verify, platform::wm::kClose, 0, 0);
  EXPECT_EQ(wechat.contacts().verify_window(), 0u);
  EXPECT_TRUE(scene.transcript().of("request_approved").empty());

  scene.clock().advance(2.0);
  const platform::WindowHandle notepad = desktop.find_window(std::string("Notepad"), std::nullopt);
  EXPECT_EQ(desktop.foreground_window(), notepad);
  // It keeps the foreground: nobody takes it back.
  EXPECT_FALSE(platform::take_foreground(wechat.main_window()));
  desktop.show_window(wechat.main_window(), platform::ShowCommand::Restore);
  EXPECT_EQ(desktop.foreground_window(), notepad);

  // Input that reaches it is written down.
  uia::click_at(700, 500);
  desktop.key_event('A', false);
  desktop.key_event('A', true);
  desktop.key_event(platform::vk::kControl, false);
  desktop.key_event('V', false);
  desktop.key_event('V', true);
  desktop.key_event(platform::vk::kControl, true);
  std::vector<std::string> stray;
  for (const auto& line : scene.transcript().of("stray_input")) {
    stray.push_back(line["window"].get<std::string>() + " " + line["kind"].get<std::string>());
  }
  EXPECT_EQ(stray, (std::vector<std::string>{"无标题 - 记事本 click", "无标题 - 记事本 key", "无标题 - 记事本 paste"}));
}

TEST(ScenarioFile, RejectsWrongMembersByName) {
  struct Case {
    const char* json;
    const char* mentions;
  };
  const Case cases[] = {
      {R"({"wechat": {"sessions": {"name": "x"}}})", "wechat.sessions"},
      {R"({"wechat": {"sessions": [{"name": 3}]}})", "wechat.sessions[0].name"},
      {R"({"wechat": {"events": [{"at": 1, "kind": "explode"}]}})", "explode"},
      {R"({"wechat": {"open_windows": [{"kind": "popup", "for": "Amy"}]}})", "wechat.open_windows[0].kind"},
      {R"({"wechat": {"logged_in": "yes"}})", "wechat.logged_in"},
      {R"({"narrator_running_state": -1})", "narrator_running_state"},
      {R"({"wechat": {"verify_window_size": [300]}})", "wechat.verify_window_size"},
      {R"({"automation": {"patterns": 0}})", "automation.patterns"},
      {R"({"automation": false})", "automation"},
      {R"([1, 2])", "document"},
  };
  for (const auto& c : cases) {
    try {
      sim::scenario_from_json(*jsonx::parse(c.json));
      ADD_FAILURE() << c.json;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
  }
  const auto none = sim::scenario_from_json(*jsonx::parse("{}"));
  EXPECT_FALSE(none.wechat) << "no wechat member: no WeChat on the desktop";
  const auto sized = parse(R"({"wechat": {"apply_window_size": [300, 600], "verify_window_size": [720, 480]}})");
  EXPECT_EQ(std::make_pair(sized.wechat->apply_window_width, sized.wechat->apply_window_height), std::make_pair(300, 600));
  EXPECT_EQ(std::make_pair(sized.wechat->verify_window_width, sized.wechat->verify_window_height), std::make_pair(720, 480));
  const auto client = parse(R"({"automation": {"set_focus": false}})").automation;
  EXPECT_EQ(std::make_pair(client.patterns, client.set_focus), std::make_pair(true, false));
}

TEST(ScenarioFile, LoadedSceneWritesItsTranscriptAsJsonLines) {
  const auto dir = std::filesystem::temp_directory_path() / ("kesu-sim-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  const auto scenario_path = dir / "scenario.json";
  const auto transcript_path = dir / "transcript.jsonl";
  std::ofstream(scenario_path) << kScenario;
  {
    platform::VirtualClock clock;
    sim::World world(clock, sim::load_scenario(scenario_path.string()), transcript_path.string());
    platform::ScopedPlatform guard(world.bundle());
    clock.advance(1.25);
    uia::Element row = static_cast<sim::Automation&>(world.automation()).element_for(*world.wechat()->row_node("Tom", 0));
    row.selection_item()->select();
  }
  std::ifstream in(transcript_path);
  std::string line;
  std::vector<jsonx::json> lines;
  while (std::getline(in, line)) lines.push_back(*jsonx::parse(line));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], jsonx::json::parse(R"({"t":1.25,"event":"selected","chat":"Tom","occurrence":0})"));
  std::filesystem::remove_all(dir);
  EXPECT_THROW(sim::load_scenario((dir / "missing.json").string()), std::runtime_error);
}

}  // namespace
