// The group listener on the simulated WeChat: separate windows opened from
// the chat list, what counts as a new message, the schedule, mentions,
// replies through the queue into the group's own window, and echoes.
// Polling passes are driven by the test on virtual time; the threads run
// only where start and stop are what is tested.
#include "vexel/features/messaging/group_listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include "chat_fixture.h"
#include "vexel/client.h"

namespace vexel {
namespace {

using vexel_test::LibraryLog;

// Groups 测试群 (a history of a date label and two texts) and 项目群, and
// more groups 群01.. when asked, each with its chat row; the main window is
// tall enough to show every row.
sim::WeChatScenario listening_wechat(int extra_groups = 0) {
  sim::WeChatScenario wechat = vexel_test::office_wechat();
  wechat.main_rect = {200, 20, 1200, 1060};
  wechat.groups[0].my_nickname = "Kesu";
  wechat.session("项目群", "项目群 Tom: 收到");
  wechat.message("测试群", "time", "09:12").message("测试群", "text", "早上好").message("测试群", "text", "开会了");
  for (int i = 1; i <= extra_groups; ++i) {
    const std::string name = "群" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    wechat.group(name, {"Alice"}).session(name, name + " Alice: hi");
  }
  return wechat;
}

// Whether `condition` comes true within a generous real-time limit (other
// threads make it so).
bool within_a_while(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

struct ListenerTest : ::testing::Test {
  LibraryLog log;
  sim::TestScene scene{listening_wechat(10)};
  WeChatClient client;
  std::vector<MessageEvent> events;
  std::string current_reply;
  // What the callback answers.
  std::function<std::optional<std::string>(const MessageEvent&)> answer = [](const MessageEvent&) {
    return std::nullopt;
  };

  ListenerTest() { client.connect(); }

  std::unique_ptr<WeChatGroupListener> make(std::vector<std::string> groups,
                                            const std::function<void(ListenerOptions&)>& tweak = {}) {
    ListenerOptions options;
    options.client = &client;
    options.groups = std::move(groups);
    options.on_message = [this](const MessageEvent& e) {
      events.push_back(e);
      return answer(e);
    };
    if (tweak) tweak(options);
    return std::make_unique<WeChatGroupListener>(std::move(options));
  }
  void say(const std::string& chat, const std::string& text, const std::string& item = "text") {
    scene.wechat().add_message(chat, item, text);
  }
  // One scheduling pass once the busy interval has passed.
  void pass(WeChatGroupListener& listener) {
    scene.clock().advance(WeChatGroupListener::BUSY_INTERVAL);
    listener._run_pass();
  }
  std::vector<std::string> contents() {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.group + ": " + e.content);
    return out;
  }
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& s : scene.wechat().sent()) out.push_back(s.chat + ": " + s.text);
    return out;
  }
};

TEST_F(ListenerTest, OpensSeparateWindowsAndReportsOnlyWhatArrivesAfterwards) {
  auto listener = make({"测试群", "项目群", "测试群"});
  listener->_open_sessions();
  EXPECT_EQ(listener->groups(), (std::vector<std::string>{"测试群", "项目群"}));
  const auto window = scene.wechat().chat_window_of("测试群");
  ASSERT_NE(window, 0u);
  EXPECT_EQ(scene.desktop().window_text(window), "测试群");
  EXPECT_NE(scene.wechat().chat_window_of("项目群"), 0u);

  pass(*listener);
  EXPECT_TRUE(events.empty()) << "the history visible at the start is never reported";

  say("测试群", "10:30", "time");
  say("测试群", "有人在吗");
  say("项目群", "进度如何");
  say("测试群", "有人在吗");  // the same text again is another message
  pass(*listener);
  EXPECT_EQ(contents(), (std::vector<std::string>{"测试群: 有人在吗", "测试群: 有人在吗", "项目群: 进度如何"}));
  EXPECT_EQ(listener->session("测试群")->new_count, 2);
  EXPECT_EQ(events[0].raw.name(), "有人在吗");
  EXPECT_FALSE(events[0].is_at_me);
  pass(*listener);
  EXPECT_EQ(events.size(), 3u) << "nothing is reported twice";

  // A second listener finds the windows already open.
  auto again = make({"测试群"});
  again->_open_sessions();
  EXPECT_EQ(again->session("测试群")->hwnd, window);
}

TEST_F(ListenerTest, OnlyTheTailIsExaminedAndTimeLinesAreRememberedButNeverEvents) {
  auto listener = make({"测试群"}, [](ListenerOptions& o) { o.tail_size = 3; });
  listener->_open_sessions();
  const std::size_t seen_at_start = listener->session("测试群")->seen.size();
  for (const char* text : {"一", "二", "三", "四", "五"}) say("测试群", text);
  pass(*listener);
  EXPECT_EQ(contents(), (std::vector<std::string>{"测试群: 三", "测试群: 四", "测试群: 五"}));

  events.clear();
  say("测试群", "11:00", "time");
  say("测试群", "   ");
  pass(*listener);
  pass(*listener);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(listener->session("测试群")->seen.size(), seen_at_start + 3 + 1) << "the time line is remembered";
}

TEST_F(ListenerTest, SeenStaysBoundedAndNothingIsReportedTwice) {
  auto listener = make({"测试群"});
  listener->_open_sessions();
  std::size_t most_seen = 0;
  for (int i = 0; i < 400; ++i) {
    say("测试群", "消息 " + std::to_string(i));
    pass(*listener);
    if (i % 7 == 0) pass(*listener);  // quiet passes in between
    most_seen = std::max(most_seen, listener->session("测试群")->seen.size());
  }
  ASSERT_EQ(events.size(), 400u);
  std::set<std::string> distinct;
  for (const auto& e : events) distinct.insert(e.content);
  EXPECT_EQ(distinct.size(), 400u);
  EXPECT_LT(most_seen, 60u) << "keys of items long gone from the list are forgotten";
}

TEST_F(ListenerTest, PollingSlowsDownWhenAGroupIsQuiet) {
  auto listener = make({"测试群"});
  listener->_open_sessions();
  const _ListenSession& s = *listener->session("测试群");
  struct Step {
    double wait;
    bool message;
    double interval;
  } steps[] = {{1, false, 0.3}, {30, false, 1.0}, {90, false, 3.0}, {3, true, 0.3}, {29, false, 0.3}};
  for (const auto& step : steps) {
    scene.clock().advance(step.wait);
    if (step.message) say("测试群", "醒醒");
    listener->_run_pass();
    EXPECT_DOUBLE_EQ(s.interval, step.interval) << "after " << step.wait << " s";
    EXPECT_DOUBLE_EQ(s.next_scan_at, scene.clock().monotonic() + step.interval);
  }
}

TEST_F(ListenerTest, TenGroupsWithBatchSizeEightTakeTwoPasses) {
  std::vector<std::string> groups;
  for (int i = 1; i <= 10; ++i) groups.push_back("群" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  auto listener = make(groups);
  listener->_open_sessions();
  listener->_run_pass();
  std::vector<long long> scans;
  for (const auto& g : groups) scans.push_back(listener->session(g)->scan_count);
  EXPECT_EQ(scans, (std::vector<long long>{1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));

  EXPECT_EQ(listener->_due_sessions(scene.clock().monotonic()).size(), 2u);
  // Once every group is due again, the two left out are the most overdue.
  scene.clock().advance(WeChatGroupListener::IDLE_INTERVAL);
  const auto due = listener->_due_sessions(scene.clock().monotonic());
  ASSERT_EQ(due.size(), 8u);
  EXPECT_EQ(due[0]->group, "群09");
  EXPECT_EQ(due[1]->group, "群10");
}

TEST_F(ListenerTest, MentionNeedsTheAtSignAndAKnownNickname) {
  auto listener = make({"测试群", "项目群"}, [](ListenerOptions& o) { o.group_nicknames = {{"测试群", "Bob"}}; });
  struct Case {
    const char* group;
    const char* content;
    bool at_me;
  } cases[] = {
      {"测试群", "@Bob 你好", true},          {"测试群", "@Bob\u2005你好", true},
      {"测试群", "@Bobby 在吗", true},        {"测试群", "Bob 你好", false},
      {"项目群", "@Bob 你好", false},  // no nickname known there
  };
  for (const auto& c : cases) EXPECT_EQ(listener->_is_at_me(c.group, c.content), c.at_me) << c.content;
}

TEST_F(ListenerTest, ReplyOnAtReadsTheNicknameThatWasNotGiven) {
  auto listener = make({"测试群"}, [](ListenerOptions& o) { o.reply_on_at = true; });
  listener->_open_sessions();
  say("测试群", "@Kesu 在吗");
  pass(*listener);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].is_at_me);
  EXPECT_EQ(events[0].group_nickname, std::optional<std::string>("Kesu"));
}

TEST_F(ListenerTest, RepliesAreQueuedOnlyWhenNotBlankAndMentionedIfRequired) {
  struct Case {
    bool reply_on_at;
    const char* message;
    const char* reply;
    std::size_t queued;
  } cases[] = {
      {true, "大家好", "你好", 0},
      {true, "@Kesu 大家好", "你好", 1},
      {false, "大家好", "你好", 1},
      {false, "大家好", " \n\u3000", 0},
  };
  answer = [this](const MessageEvent&) -> std::optional<std::string> { return current_reply; };
  for (const auto& c : cases) {
    auto listener = make({"测试群"}, [&](ListenerOptions& o) {
      o.reply_on_at = c.reply_on_at;
      o.group_nicknames = {{"测试群", "Kesu"}};
    });
    listener->_open_sessions();
    current_reply = c.reply;
    say("测试群", c.message);
    pass(*listener);
    EXPECT_EQ(listener->queued_replies(), c.queued) << c.message << " / '" << c.reply << "'";
  }
}

TEST_F(ListenerTest, ARecordedReplyLandsInTheGroupWindowAndItsEchoIsNoEvent) {
  auto listener = make({"测试群", "项目群"});
  listener->_open_sessions();
  ASSERT_EQ(scene.wechat().open_chat()->first, "项目群") << "the main window shows another chat";
  EXPECT_TRUE(listener->reply("测试群", "收到，马上处理这个问题"));
  EXPECT_EQ(sent(), std::vector<std::string>{"测试群: 收到，马上处理这个问题"});
  pass(*listener);
  EXPECT_TRUE(events.empty()) << "the echo of the recorded reply";

  try {
    listener->reply("闲聊群", "x");
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "未监听群聊: 闲聊群");
  }
}

TEST_F(ListenerTest, AFailingCallbackIsLoggedAndPollingGoesOn) {
  answer = [](const MessageEvent& e) -> std::optional<std::string> {
    if (e.content == "坏") throw std::runtime_error("boom");
    return std::nullopt;
  };
  auto listener = make({"测试群"});
  listener->_open_sessions();
  say("测试群", "坏");
  say("测试群", "好");
  pass(*listener);
  EXPECT_EQ(contents(), (std::vector<std::string>{"测试群: 坏", "测试群: 好"}));
  EXPECT_TRUE(log.has("ERROR", "消息回调执行失败: 测试群: boom"));
}

TEST_F(ListenerTest, StopFinishesTheReplyInProgressAndDropsTheQueue) {
  auto listener = make({"测试群", "项目群"});
  listener->start();
  EXPECT_TRUE(listener->is_running());
  std::future<bool> stopped;
  {
    // WeChat answers no one while the test holds the desktop: the sender
    // is held in its first reply.
    auto hold = scene.desktop().lock();
    listener->enqueue_reply("测试群", "  第一条  ");
    listener->enqueue_reply("项目群", "第二条");
    listener->enqueue_reply("测试群", "第三条");
    ASSERT_TRUE(within_a_while([&] { return listener->queued_replies() == 2; })) << "the sender took the first";
    stopped = std::async(std::launch::async, [&] { return listener->stop_within(30); });
    EXPECT_TRUE(within_a_while([&] { return log.has("WARNING", "停止时丢弃 2 条未发送的回复"); }));
  }
  EXPECT_TRUE(stopped.get());
  EXPECT_FALSE(listener->is_running());
  EXPECT_EQ(sent(), std::vector<std::string>{"测试群: 第一条"});
  listener->enqueue_reply("测试群", "第四条");
  EXPECT_TRUE(log.has("WARNING", "监听已停止，丢弃回复: 测试群"));
  EXPECT_TRUE(log.has("INFO", "开始监听群聊: 测试群, 项目群"));
  EXPECT_TRUE(log.has("INFO", "群聊监听已停止"));
}

TEST_F(ListenerTest, AClosedWindowAndAnUnreadableListAreToldNotSilent) {
  std::vector<std::string> problems;
  auto listener = make({"测试群", "项目群"}, [&](ListenerOptions& o) {
    o.on_problem = [&](const std::string& message) { problems.push_back(message); };
  });
  listener->_open_sessions();
  sim::Window* project = scene.desktop().window(scene.wechat().chat_window_of("项目群"));
  ASSERT_NE(project, nullptr);
  project->root->find_by_id("chat_message_list")->children_time_outs = 1000;  // a client that stays busy
  for (int i = 0; i < 5; ++i) pass(*listener);
  ASSERT_EQ(problems.size(), 1u) << "once a minute, not every poll";
  EXPECT_EQ(problems[0].rfind("读取群聊消息失败: 项目群: ", 0), 0u) << problems[0];
  EXPECT_EQ(listener->session("项目群")->fail_count, 5);
  scene.clock().advance(60);
  pass(*listener);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[1].find("(此前又发生 4 次)"), std::string::npos) << problems[1];

  scene.desktop().destroy_window(scene.wechat().chat_window_of("测试群"));
  for (int i = 0; i < 10; ++i) pass(*listener);  // quiet for a minute: polled once a second
  EXPECT_EQ(std::count(problems.begin(), problems.end(), "群聊窗口已关闭，不再监听: 测试群"), 1);
  EXPECT_TRUE(listener->session("测试群")->closed);
  EXPECT_TRUE(log.has("WARNING", "群聊窗口已关闭，不再监听: 测试群"));
}

TEST_F(ListenerTest, AGroupThatCannotBeOpenedEndsTheStartBeforeAnyThread) {
  auto listener = make({"测试群", "没有的群"});
  try {
    listener->start();
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "打开群聊失败: 没有的群");
  }
  EXPECT_FALSE(listener->is_running());
  EXPECT_NE(listener->session("测试群"), nullptr) << "sessions opened before the failure remain";
}

}  // namespace
}  // namespace vexel
