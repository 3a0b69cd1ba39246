// The message pipeline: callback results into actions, the asynchronous
// handler's bounded queue, and the processor's dispatch and single sender
// thread executing replies and forwards on the simulated WeChat.
#include "vexel/features/messaging/group_processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "chat_fixture.h"
#include "support/fake_processes.h"
#include "vexel/features/messaging/callback_handler.h"
#include "vexel/features/messaging/forward_rules.h"

namespace vexel {
namespace {

using vexel_test::LibraryLog;
using vexel_test::office_wechat;

MessageEvent event(const std::string& group, const std::string& content, bool at_me = false) {
  MessageEvent e;
  e.group = group;
  e.content = content;
  e.is_at_me = at_me;
  return e;
}

// (kind, group or target, content) of each action.
std::vector<std::string> describe(const Actions& actions) {
  std::vector<std::string> out;
  for (const auto& a : actions) {
    if (auto r = std::dynamic_pointer_cast<const ReplyAction>(a)) out.push_back("reply " + r->group + " " + r->content);
    else if (auto f = std::dynamic_pointer_cast<const ForwardAction>(a))
      out.push_back("forward " + f->target_name + " " + f->content);
  }
  return out;
}

TEST(CallbackHandlerTest, ResultsBecomeActions) {
  const ActionPtr forward = make_action<ForwardAction>("T", "group", "x", "G");
  struct Case {
    const char* label;
    CallbackResult result;
    bool auto_reply, reply_on_at, at_me;
    std::vector<std::string> expected;
  } cases[] = {
      {"text without auto_reply", std::string("hi"), false, false, false, {}},
      {"action without auto_reply", forward, false, false, false, {"forward T x"}},
      {"list keeps only actions", std::vector<CallbackListEntry>{std::string("hi"), forward}, true, false, false,
       {"forward T x"}},
      {"text with auto_reply", std::string("  hi  "), true, false, false, {"reply G hi"}},
      {"blank text", std::string(" \n "), true, false, false, {}},
      {"nothing", std::monostate{}, true, false, false, {}},
      {"reply_on_at, no mention", std::string("hi"), true, true, false, {}},
      {"reply_on_at, mention", std::string("hi"), true, true, true, {"reply G hi"}},
  };
  for (const auto& c : cases) {
    CallbackHandler handler([&](const MessageEvent&) { return c.result; }, c.auto_reply, c.reply_on_at);
    EXPECT_EQ(describe(handler.handle(event("G", "m", c.at_me))), c.expected) << c.label;
  }
}

TEST(AsyncCallbackHandlerTest, FullQueueDropsWithWarningAndActionsComeThroughTheEmitter) {
  LibraryLog log;
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, release = false;
  AsyncCallbackHandler handler(
      [&](const MessageEvent& e) -> CallbackResult {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        return "re: " + e.content;
      },
      true, false, 1);
  std::vector<std::string> dropped;
  handler.on_queue_full([&](const MessageEvent& e) { dropped.push_back(e.content); });
  std::promise<void> two_emitted;
  Actions emitted;
  handler.set_action_emitter([&](ActionPtr a) {
    emitted.push_back(a);
    if (emitted.size() == 2) two_emitted.set_value();
  });

  EXPECT_TRUE(handler.handle(event("G", "one")).empty());
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return entered; });
  }
  handler.handle(event("G", "two"));    // waits in the queue
  handler.handle(event("G", "three"));  // queue full
  EXPECT_TRUE(log.has("WARNING", "异步回调队列已满，丢弃消息: G"));
  EXPECT_EQ(dropped, std::vector<std::string>{"three"}) << "the caller is told";
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  two_emitted.get_future().wait();
  handler.stop();
  EXPECT_EQ(describe(emitted), (std::vector<std::string>{"reply G re: one", "reply G re: two"}));
}

// Stands in for the group listener: the test plays its polling thread by
// calling the callback, and replies are recorded (by the sender thread; the
// journal by whichever thread starts and stops the processor).
struct FakeListener : MessageListener {
  ListenerOptions options;
  std::vector<std::string>* journal = nullptr;
  std::vector<std::string> listened;
  std::vector<std::string> replies;
  // Runs on the sender thread before each reply is recorded.
  std::function<void()> before_reply;
  // Runs when the processor stops the listener.
  std::function<void()> on_stop;
  // Runs when the processor waits for the listener's threads.
  std::function<void()> on_join;

  void start() override { journal->push_back("listener started"); }
  bool stop_within(double) override {
    journal->push_back("listener stopped");
    if (on_stop) on_stop();
    return true;
  }
  void join() override {
    if (on_join) on_join();
  }
  bool is_running() const override { return true; }
  bool reply(const std::string& group, const std::string& content) override {
    if (std::find(listened.begin(), listened.end(), group) == listened.end())
      throw std::invalid_argument("未监听群聊: " + group);
    if (before_reply) before_reply();
    replies.push_back(group + ": " + content);
    return true;
  }
};

struct Recording : MessageHandler {
  std::string name;
  std::vector<std::string>* journal;
  std::function<Actions(const MessageEvent&)> body;
  bool needs_nickname = false;
  Actions handle(const MessageEvent& e) override {
    journal->push_back(name + " saw " + e.content);
    return body ? body(e) : Actions{};
  }
  void stop() override { journal->push_back(name + " stopped"); }
  bool requires_group_nickname() const override { return needs_nickname; }
};

struct ProcessorTest : ::testing::Test {
  LibraryLog log;
  sim::TestScene scene{office_wechat()};
  // Written by the test thread only (the fake's start, stop and handling).
  WeChatClient client;
  std::vector<std::string> journal;
  FakeListener* listener = nullptr;

  ProcessorTest() { client.connect(); }

  ListenerFactory factory() {
    return [this](ListenerOptions options) {
      auto made = std::make_unique<FakeListener>();
      made->listened = options.groups;
      made->options = std::move(options);
      made->journal = &journal;
      listener = made.get();
      return made;
    };
  }
  std::shared_ptr<Recording> recording(std::string name, std::function<Actions(const MessageEvent&)> body = {}) {
    auto handler = std::make_shared<Recording>();
    handler->name = std::move(name);
    handler->journal = &journal;
    handler->body = std::move(body);
    return handler;
  }
  // Options whose observer tells when `count` actions have run (a stop
  // drops what has not).
  std::future<void> after_actions(ProcessorOptions& options, std::size_t count) {
    auto ran = std::make_shared<std::atomic<std::size_t>>(0);
    auto all = std::make_shared<std::promise<void>>();
    options.on_action_done = [ran, all, count](const MessageAction&, ActionResult, const std::string&) {
      if (++*ran == count) all->set_value();
    };
    return all->get_future();
  }
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& s : scene.wechat().sent()) out.push_back(s.chat + ": " + s.text);
    return out;
  }
};

TEST_F(ProcessorTest, RefusesNoGroupsBeforeNoHandlers) {
  try {
    WeChatGroupProcessor(client, {}, {}, factory());
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "至少需要一个监听群聊");
  }
  try {
    WeChatGroupProcessor(client, {"测试群"}, {}, factory());
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "至少需要一个消息处理器");
  }
  WeChatGroupProcessor deduplicated(client, {"B", "A", "B"}, {recording("h")}, factory());
  EXPECT_EQ(deduplicated.groups(), (std::vector<std::string>{"B", "A"}));
}

TEST_F(ProcessorTest, ListenerReadsNicknamesOnlyWhenAHandlerNeedsThem) {
  auto plain = recording("plain");
  ProcessorOptions options;
  options.group_nicknames = {{"测试群", "Bob"}};
  options.tick = 0.5;
  options.batch_size = 3;
  options.tail_size = 4;
  WeChatGroupProcessor without(client, {"测试群"}, {plain}, factory(), true, options);
  without.start();
  EXPECT_FALSE(listener->options.reply_on_at);
  EXPECT_FALSE(listener->options.auto_reply);
  EXPECT_EQ(listener->options.group_nicknames.at("测试群"), "Bob");
  EXPECT_EQ(listener->options.batch_size, 3);
  without.stop();

  GroupForwardRule::Fields at_rule;
  at_rule.source_group = "测试群";
  at_rule.targets = {std::string("项目群")};
  at_rule.require_at = true;
  const std::vector<std::shared_ptr<MessageHandler>> needing[] = {
      {plain, std::make_shared<ForwardRuleHandler>(std::vector{GroupForwardRule(at_rule)})},
      {std::make_shared<CallbackHandler>([](const MessageEvent&) { return CallbackResult{}; }, true, true)},
      {std::make_shared<CallbackHandler>(MessageCallback([](const MessageEvent&) { return CallbackResult{}; }, true))},
  };
  for (const auto& handlers : needing) {
    WeChatGroupProcessor with(client, {"测试群"}, handlers, factory());
    with.start();
    EXPECT_TRUE(listener->options.reply_on_at);
    with.stop();
  }
}

TEST_F(ProcessorTest, DispatchesToEveryHandlerAndSendsOnOneThreadBeforeStopping) {
  auto failing = recording("failing", [](const MessageEvent&) -> Actions { throw std::runtime_error("boom"); });
  auto replying = recording("replying", [](const MessageEvent& e) -> Actions {
    struct Odd : MessageAction {
      std::string type_name() const override { return "Odd"; }
    };
    return {make_action<ReplyAction>(e.group, "  ok  "), nullptr, make_action<ReplyAction>("闲聊群", "x"),
            std::make_shared<const Odd>(), make_action<ReplyAction>(e.group, "  ")};
  });
  ProcessorOptions options;
  auto all_run = after_actions(options, 3);  // the two replies and the odd action
  WeChatGroupProcessor processor(client, {"测试群"}, {failing, replying}, factory(), true, options);
  processor.start();
  listener->options.on_message(event("测试群", "hello"));
  all_run.wait();
  processor.stop();

  EXPECT_EQ(journal, (std::vector<std::string>{"listener started", "failing saw hello", "replying saw hello",
                                               "listener stopped", "failing stopped", "replying stopped"}));
  EXPECT_EQ(listener->replies, std::vector<std::string>{"测试群: ok"});
  EXPECT_TRUE(log.has("ERROR", "消息处理器执行失败: 测试群: boom"));
  EXPECT_TRUE(log.has("ERROR", "消息动作执行失败: 未监听群聊: 闲聊群"));
  EXPECT_TRUE(log.has("WARNING", "忽略未知动作类型: Odd"));
}

TEST_F(ProcessorTest, ForwardIntoAListenedGroupIsRecordedSoItsEchoIsNoEvent) {
  auto handler = recording("h");
  ProcessorOptions options;
  auto both_run = after_actions(options, 2);
  WeChatGroupProcessor processor(client, {"测试群", "项目群"}, {handler}, factory(), true, options);
  processor.start();
  processor.emit(make_action<ForwardAction>("项目群", "group", "[来自 测试群] 通知", "测试群"));
  processor.emit(make_action<ForwardAction>("Alice", "contact", "[来自 测试群] 通知", "测试群"));
  both_run.wait();
  processor.stop();

  EXPECT_EQ(sent(), (std::vector<std::string>{"项目群: [来自 测试群] 通知", "Alice: [来自 测试群] 通知"}));
  EXPECT_TRUE(log.has("INFO", "[测试群 -> 项目群] 已转发"));
  EXPECT_TRUE(log.has("INFO", "[测试群 -> Alice] 已转发"));
  EXPECT_EQ(client.outgoing_registry().size(), 1u) << "the contact is not recorded";

  listener->options.on_message(event("项目群", "[来自 测试群] 通知"));
  listener->options.on_message(event("项目群", "something else"));
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "h saw something else"), 1);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "h saw [来自 测试群] 通知"), 0);
}

}  // namespace
}  // namespace vexel

namespace vexel {
namespace {

TEST_F(ProcessorTest, ProcessGroupsConnectsAndTheDisconnectStopsIt) {
  WeChatClient fresh;
  // The group listener cannot open a group WeChat does not have.
  try {
    fresh.process_groups({"没有的群"}, {recording("h")});
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "打开群聊失败: 没有的群");
  }
  EXPECT_TRUE(fresh.is_connected());
  fresh.disconnect();
  EXPECT_EQ(journal, (std::vector<std::string>{"h stopped"})) << "registered before its start, so the disconnect stops it";
}

}  // namespace
}  // namespace vexel

namespace vexel {
namespace {

// --- Stopping ---

TEST(AsyncCallbackHandlerTest, StopEndsTheCallbackInProgressAndDropsQueuedAndLateWork) {
  LibraryLog log;
  std::promise<void> entered;
  AsyncCallbackHandler handler(MessageCallback([&](const MessageEvent& e, const StopEvent& stop) -> CallbackResult {
                                 if (e.content != "one") return "re: " + e.content;
                                 entered.set_value();
                                 // An AI request gives up once told; this one answers late.
                                 while (!stop.is_set()) std::this_thread::yield();
                                 return "late answer";
                               }),
                               true);
  std::mutex mutex;
  Actions emitted;
  handler.set_action_emitter([&](ActionPtr a) {
    std::lock_guard lock(mutex);
    emitted.push_back(a);
  });
  handler.handle(event("G", "one"));
  entered.get_future().wait();
  handler.handle(event("G", "two"));
  handler.handle(event("G", "three"));
  handler.stop();

  EXPECT_TRUE(emitted.empty()) << "nothing after the stop, not even the answer in progress";
  EXPECT_TRUE(log.has("WARNING", "异步回调停止，丢弃 2 条未处理的消息"));
  EXPECT_TRUE(log.has("INFO", "已停止，丢弃异步回调的结果: G"));
  handler.handle(event("G", "four"));
  EXPECT_TRUE(log.has("WARNING", "异步回调已停止，丢弃消息: G"));

  // Started again, it works again.
  std::promise<void> answered;
  handler.set_action_emitter([&](ActionPtr a) {
    emitted.push_back(a);
    answered.set_value();
  });
  handler.handle(event("G", "five"));
  answered.get_future().wait();
  handler.stop();
  EXPECT_EQ(describe(emitted), std::vector<std::string>{"reply G re: five"});
}

TEST_F(ProcessorTest, StopFinishesTheActionInProgressAndDropsTheRest) {
  WeChatGroupProcessor processor(client, {"测试群"}, {recording("h")}, factory());
  processor.start();
  std::promise<void> in_progress, stopping, release;
  std::shared_future<void> released = release.get_future().share();
  listener->before_reply = [&, first = true]() mutable {
    if (!first) return;
    first = false;
    in_progress.set_value();
    released.wait();
  };
  listener->on_stop = [&] { stopping.set_value(); };
  for (const char* text : {"一", "二", "三"}) processor.emit(make_action<ReplyAction>("测试群", text));
  in_progress.get_future().wait();
  auto stopped = std::async(std::launch::async, [&] { return processor.stop_within(30); });
  stopping.get_future().wait();  // the queue is closed by now
  release.set_value();

  EXPECT_TRUE(stopped.get());
  EXPECT_EQ(listener->replies, std::vector<std::string>{"测试群: 一"});
  EXPECT_TRUE(log.has("WARNING", "停止时丢弃 2 个未执行的动作"));
  processor.emit(make_action<ReplyAction>("测试群", "四"));
  EXPECT_TRUE(log.has("WARNING", "处理器已停止，丢弃动作: ReplyAction"));
}

TEST_F(ProcessorTest, StopGivesUpOnAnActionThatDoesNotEndAndTheDestructorWaitsForIt) {
  std::promise<void> in_progress, release;
  std::shared_future<void> released = release.get_future().share();
  bool released_while_going = false;
  ProcessorOptions options;
  auto reply_done = after_actions(options, 1);
  {
    WeChatGroupProcessor processor(client, {"测试群"}, {recording("h")}, factory(), true, options);
    processor.start();
    listener->before_reply = [&] {
      in_progress.set_value();
      released.wait();
    };
    processor.emit(make_action<ReplyAction>("测试群", "慢"));
    in_progress.get_future().wait();
    EXPECT_FALSE(processor.stop_within(0.05)) << "the reply still runs";
    // The reply ends only once the processor is going: it must wait for
    // it, or the sender thread would go on in freed memory.
    listener->on_join = [&] {
      released_while_going = true;
      release.set_value();
    };
  }
  EXPECT_TRUE(released_while_going);
  EXPECT_EQ(reply_done.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "gone before its sender ended";
  if (!released_while_going) release.set_value();
}

// Ctrl+C for a blocking start: the interrupt flag of the process.
struct InterruptAfter : fake::FakeProcesses {
  explicit InterruptAfter(int checks) : left(checks) {}
  std::atomic<int> left;
  bool interrupted() override { return --left < 0; }
};

TEST_F(ProcessorTest, ABlockingStartEndsOnCtrlCAndStops) {
  InterruptAfter processes(3);
  platform::ScopedPlatform interrupts({nullptr, nullptr, nullptr, &processes, nullptr});
  WeChatGroupProcessor processor(client, {"测试群"}, {recording("h")}, factory());
  auto blocked = std::async(std::launch::async, [&] { processor.start(true); });
  if (blocked.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    processor.stop();
    FAIL() << "Ctrl+C did not end the blocking start";
  }
  blocked.get();
  EXPECT_EQ(journal, (std::vector<std::string>{"listener started", "listener stopped", "h stopped"}));
}

TEST_F(ProcessorTest, ARepeatedForwardIsToldAsSkippedNeverAsDone) {
  std::vector<std::string> results;  // written by the sender thread
  std::promise<void> all_run;
  ProcessorOptions options;
  options.on_action_done = [&](const MessageAction& action, ActionResult result, const std::string&) {
    const auto& forward = static_cast<const ForwardAction&>(action);
    const char* names[] = {"done", "skipped", "failed"};
    results.push_back(forward.content + " " + names[static_cast<int>(result)]);
    if (results.size() == 4) all_run.set_value();
  };
  WeChatGroupProcessor processor(client, {"测试群"}, {recording("h")}, factory(), true, options);
  processor.start();
  processor.emit(make_action<ForwardAction>("项目群", "group", "[来自 测试群] 通知", "测试群"));
  processor.emit(make_action<ForwardAction>("项目群", "group", "[来自 测试群] 通知", "测试群"));
  processor.emit(make_action<ForwardAction>("没有的群", "group", "[来自 测试群] 通知", "测试群"));
  processor.emit(make_action<ForwardAction>("项目群", "group", "[来自 测试群] 另一条", "测试群"));
  all_run.get_future().wait();
  processor.stop();

  EXPECT_EQ(results, (std::vector<std::string>{"[来自 测试群] 通知 done", "[来自 测试群] 通知 skipped",
                                               "[来自 测试群] 通知 failed", "[来自 测试群] 另一条 done"}));
  EXPECT_EQ(sent(), (std::vector<std::string>{"项目群: [来自 测试群] 通知", "项目群: [来自 测试群] 另一条"}));
  EXPECT_TRUE(log.has("WARNING", "[测试群 -> 项目群] 刚转发过相同内容，本次未转发"));
}

}  // namespace
}  // namespace vexel
