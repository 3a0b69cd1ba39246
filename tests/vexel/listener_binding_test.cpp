// Which window the group listener binds a group to, when another group's
// name contains this one's: each group reads and answers only in its own
// window.
#include <gtest/gtest.h>

#include "chat_fixture.h"
#include "vexel/client.h"
#include "vexel/features/messaging/group_listener.h"

namespace vexel {
namespace {

constexpr const char* OPS = "运维群";
constexpr const char* OPS_DUTY = "运维群-值班";

// Both groups with their rows (the look-alike's first when `duty_first`);
// `open` are the chats whose own windows are open from the start, in the
// order they were opened.
sim::WeChatScenario ops_wechat(const std::vector<std::string>& open, bool duty_first) {
  sim::WeChatScenario wechat = vexel_test::office_wechat();
  wechat.main_rect = {200, 20, 1200, 1060};
  wechat.group(OPS, {"Alice"}).group(OPS_DUTY, {"Bob"});
  if (duty_first) wechat.session(OPS_DUTY, std::string(OPS_DUTY) + " Bob: 在");
  wechat.session(OPS, std::string(OPS) + " Alice: 早");
  if (!duty_first) wechat.session(OPS_DUTY, std::string(OPS_DUTY) + " Bob: 在");
  for (const auto& chat : open) wechat.open_windows.push_back({"chat", chat});
  return wechat;
}

TEST(ListenerBinding, AGroupBindsOnlyToTheWindowTitledWithItsName) {
  struct Case {
    const char* what;
    std::vector<std::string> open;
    bool duty_first;
    sim::AutomationClient client;
  };
  // Without patterns the row just opened does not read as selected: both
  // rows hold "运维群", and only the row's own id tells them apart.
  const Case cases[] = {
      {"both windows open, the look-alike in front", {OPS, OPS_DUTY}, false, {}},
      {"only the look-alike's window open", {OPS_DUTY}, false, {}},
      {"no window open, the look-alike's row first, no patterns", {}, true, sim::AutomationClient::like_wine()},
      {"only the look-alike's window open, no patterns", {OPS_DUTY}, true, sim::AutomationClient::like_wine()},
  };
  for (const auto& c : cases) {
    vexel_test::LibraryLog log;
    sim::TestScene scene(ops_wechat(c.open, c.duty_first), c.client);
    WeChatClient client;
    client.connect();
    std::vector<std::string> events;
    ListenerOptions options;
    options.client = &client;
    options.groups = {OPS_DUTY, OPS};
    options.auto_reply = false;
    options.on_message = [&](const MessageEvent& e) {
      events.push_back(e.group + ": " + e.content);
      return std::nullopt;
    };
    WeChatGroupListener listener(std::move(options));
    listener._open_sessions();
    EXPECT_EQ(listener.session(OPS)->hwnd, scene.wechat().chat_window_of(OPS)) << c.what;
    EXPECT_EQ(listener.session(OPS_DUTY)->hwnd, scene.wechat().chat_window_of(OPS_DUTY)) << c.what;

    scene.wechat().add_message(OPS, "text", "服务器报警");
    scene.wechat().add_message(OPS_DUTY, "text", "今晚谁值班");
    scene.clock().advance(WeChatGroupListener::BUSY_INTERVAL);
    listener._run_pass();
    EXPECT_EQ(events, (std::vector<std::string>{std::string(OPS_DUTY) + ": 今晚谁值班", std::string(OPS) + ": 服务器报警"}))
        << c.what;

    ASSERT_TRUE(listener.reply(OPS, "收到，马上处理")) << c.what;
    const auto sent = scene.wechat().sent();
    ASSERT_EQ(sent.size(), 1u) << c.what;
    EXPECT_EQ(sent[0].chat, OPS) << c.what;
  }
}

}  // namespace
}  // namespace vexel
