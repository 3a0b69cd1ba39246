// wechat-sim.exe under Wine, driven by a UI Automation client of its own
// (wechat_sim_client.exe: Wine's UI Automation core calls, SendInput and
// the real clipboard). Run through scripts/with-wine, which gives the
// program one fresh prefix; the cases run one after another because they
// share the Windows session (its foreground, clipboard and WeChat's path).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "common/json.h"
#include "wechat_sim_process.h"
#include "wine_programs.h"

namespace {

using jsonx::json;
using namespace wine_test;

const fs::path kWeChatSimExe = KESU_WINDOWS_WECHAT_SIM_EXE;
const fs::path kClientExe = KESU_WINDOWS_WECHAT_SIM_CLIENT_EXE;

json row(const std::string& name, const std::string& text) { return {{"name", name}, {"text", text}}; }

class WeChatSimUnderWine : public ::testing::Test {
 protected:
  TempFolder folder{"kesu-wechat-sim"};
  const fs::path& dir = folder.path();
  std::optional<WeChatSimProcess> sim;

  void SetUp() override {
    if (!std::getenv("WINEPREFIX")) GTEST_SKIP() << "run through scripts/with-wine";
    for (const auto& exe : {kWeChatSimExe, kClientExe}) {
      if (!fs::exists(exe)) FAIL() << exe << " is missing: run scripts/build-windows";
    }
  }

  // Starts wechat-sim.exe on the scenario; its transcript goes to the
  // test's folder.
  void start(const json& scenario) { sim.emplace(kWeChatSimExe, dir, scenario); }

  // Runs the client's steps to their end: one object per step, in order.
  std::vector<json> client(const json& steps) {
    std::ofstream(dir / "steps.json") << jsonx::dump(steps);
    const fs::path out = dir / "client.out";
    fs::remove(out);
    const auto status = run_wine(kClientExe.string(), {windows_path(dir / "steps.json")}, out);
    EXPECT_EQ(status, 0) << read_file(out) << read_file(dir / "sim.out");
    return json_lines(read_file(out));
  }

  std::vector<json> transcript(const std::string& event) { return sim->transcript(event); }
  std::optional<int> ended() { return sim->ended(); }
};

TEST_F(WeChatSimUnderWine, ServesTheChatListAndSendsWhatIsPastedAndTypedIntoTheClickedChat) {
  start({{"wechat",
          {{"sessions", {row("测试群", "测试群 Bob: 早上好 09:12"), row("Tom", "Tom 以上是打招呼的消息"), row("Tom", "Tom [图片]")}},
           {"events",
            {{{"at", 4.0}, {"kind", "row_text"}, {"name", "Tom"}, {"occurrence", 1}, {"text", "Tom 在吗？"}}}}}}});
  const auto steps = client(json::array({
      {{"do", "find_main"}},
      {{"do", "rows"}},
      {{"do", "wait_row"}, {"automation_id", "session_item_Tom"}, {"occurrence", 1}, {"name", "Tom 在吗？"}},
      {{"do", "click_row"}, {"automation_id", "session_item_Tom"}, {"occurrence", 1}},
      // Ctrl+V through the real clipboard, then characters typed as Unicode
      // key events (the emoji a surrogate pair), then Enter.
      {{"do", "paste"}, {"text", "你好"}},
      {{"do", "type"}, {"text", " 😀"}},
      {{"do", "key"}, {"vk", 13}},
  }));
  ASSERT_EQ(steps.size(), 7u) << read_file(dir / "sim.out");

  // Found by class and title, in a process that runs as WeChat's image.
  EXPECT_EQ(steps[0]["found"], true);
  EXPECT_EQ(steps[0]["image"], "C:\\Program Files\\WeChat\\Weixin.exe");
  const json& rows = steps[1]["rows"];
  ASSERT_EQ(rows.size(), 3u) << steps[1];
  EXPECT_EQ(rows[0]["automation_id"], "session_item_测试群");
  EXPECT_EQ(rows[1]["name"], "Tom 以上是打招呼的消息");
  EXPECT_EQ(rows[2]["automation_id"], "session_item_Tom");
  EXPECT_EQ(rows[2]["name"], "Tom [图片]");
  // Screen coordinates, as the scene lays the list out.
  EXPECT_EQ(rows[0]["rect"], json::array({260, 160, 510, 224}));
  EXPECT_EQ(steps[2]["seen"], true) << steps[2];

  ASSERT_TRUE(wait_until([&] { return !transcript("sent").empty(); })) << read_file(dir / "sim.out");
  const auto selected = transcript("selected");
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0]["chat"], "Tom");
  EXPECT_EQ(selected[0]["occurrence"], 1);
  const auto sent = transcript("sent");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["chat"], "Tom");
  EXPECT_EQ(sent[0]["occurrence"], 1);
  EXPECT_EQ(sent[0]["text"], "你好 😀");
  // No key or paste went astray.
  EXPECT_TRUE(transcript("stray_input").empty());
}

// The windows of WeChat's process in this listing, by title.
json window_titled(const json& windows, const std::string& title) {
  for (const auto& w : windows) {
    if (w["title"] == title) return w;
  }
  return nullptr;
}

TEST_F(WeChatSimUnderWine, TheScenesWindowsAndTheRealOnesFollowEachOther) {
  start({{"wechat",
          {{"sessions", {row("测试群", "测试群 Bob: 早上好 09:12"), row("Tom", "Tom [图片]")}},
           {"open_windows", {{{"kind", "apply"}, {"for", "Amy"}}}}}}});
  const auto steps = client(json::array({
      {{"do", "find_main"}},
      // The scene opens the chat's own window and brings it to the front...
      {{"do", "double_click_row"}, {"automation_id", "session_item_Tom"}},
      {{"do", "wait"}, {"seconds", 0.5}},
      {{"do", "windows"}},
      // ...and what another program does to the real main window reaches the scene.
      {{"do", "show"}, {"title", "微信"}, {"command", 6}},  // SW_MINIMIZE
      {{"do", "wait"}, {"seconds", 0.3}},
      {{"do", "rows"}},
      {{"do", "show"}, {"title", "微信"}, {"command", 9}},  // SW_RESTORE
      {{"do", "move"}, {"title", "微信"}, {"x", 300}, {"y", 150}},
      {{"do", "wait"}, {"seconds", 0.3}},
      {{"do", "rows"}},
      // A window the scene closes on WM_CLOSE goes from the desktop.
      {{"do", "close"}, {"title", "申请添加朋友"}},
      {{"do", "wait"}, {"seconds", 0.3}},
      {{"do", "windows"}},
  }));
  ASSERT_EQ(steps.size(), 14u) << read_file(dir / "sim.out");

  const json chat = window_titled(steps[3]["windows"], "Tom");
  ASSERT_FALSE(chat.is_null()) << steps[3];
  EXPECT_EQ(chat["class"], "Qt51514QWindowIcon");
  EXPECT_EQ(chat["visible"], true);
  EXPECT_EQ(chat["foreground"], true);
  // Only WeChat's own windows: the auxiliary process's is not this one's.
  EXPECT_EQ(window_titled(steps[3]["windows"], "微信")["class"], "Qt51514QWindowIcon");
  for (const auto& w : steps[3]["windows"]) EXPECT_NE(w["class"], "Chrome_WidgetWin_0") << w;
  // Each of the scene's window classes is a real one.
  EXPECT_EQ(window_titled(steps[3]["windows"], "申请添加朋友")["class"], "Qt51514QWindowToolSaveBits");

  // Minimised, its elements are off screen; restored and moved, they are on
  // screen where the window now is.
  for (const auto& r : steps[6]["rows"]) EXPECT_EQ(r["offscreen"], true) << r;
  const json& moved = steps[10]["rows"];
  ASSERT_EQ(moved.size(), 2u) << steps[10];
  EXPECT_EQ(moved[0]["offscreen"], false);
  EXPECT_EQ(moved[0]["rect"], json::array({360, 210, 610, 274}));

  EXPECT_TRUE(window_titled(steps[13]["windows"], "申请添加朋友").is_null()) << steps[13];
  EXPECT_FALSE(window_titled(steps[13]["windows"], "Tom").is_null());
}

TEST_F(WeChatSimUnderWine, AWindowVanishingMidWalkEndsOnlyItsBranch) {
  start({{"wechat",
          {{"sessions", {row("测试群", "测试群 Bob: 早上好 09:12"), row("Tom", "Tom [图片]")}},
           {"open_windows", {{{"kind", "chat"}, {"for", "Tom"}}}},
           {"vanish_after_reads", 8},
           {"events", {{{"at", 4.0}, {"kind", "quit"}}}}}}});
  const auto steps = client(json::array({{{"do", "find_main"}}, {{"do", "walk"}}}));
  ASSERT_EQ(steps.size(), 2u);
  const json& windows = steps[1]["windows"];
  ASSERT_EQ(windows.size(), 2u) << steps[1];

  // The main window went after a few reads: its walk stopped there...
  EXPECT_EQ(windows[0]["title"], "微信");
  EXPECT_EQ(windows[0]["vanished"], 1) << windows[0];
  EXPECT_EQ(windows[0]["names"][0], "微信");
  EXPECT_LT(windows[0]["names"].size(), 8u) << windows[0];
  // ...and the chat window's was read whole.
  EXPECT_EQ(windows[1]["title"], "Tom");
  EXPECT_EQ(windows[1]["vanished"], 0) << windows[1];
  EXPECT_EQ(windows[1]["names"], json::array({"Tom", "Tom", "消息", "", "发送(S)"}));
  EXPECT_TRUE(windows[1]["errors"].empty());

  // The process ends when the scene's WeChat quits.
  EXPECT_EQ(ended(), 0);
}

}  // namespace
