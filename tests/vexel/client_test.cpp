// The client facade: pages made on connect, scopes that always disconnect,
// services stopped in order, one registry for the client's life.
#include "vexel/client.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "chat_fixture.h"
#include "vexel/core/errors.h"

namespace {

using vexel_test::LibraryLog;
using vexel_test::office_wechat;

void expect_not_connected(const std::function<void()>& read) {
  try {
    read();
    ADD_FAILURE() << "a page was handed out without a connection";
  } catch (const vexel::WeChatNotFoundError& e) {
    EXPECT_STREQ(e.what(), "未连接到微信");
  }
}

class StopRecorder : public vexel::ClientService {
 public:
  StopRecorder(std::string name, std::vector<std::string>& stops) : name_(std::move(name)), stops_(stops) {}
  void stop() override { stops_.push_back(name_); }

 private:
  std::string name_;
  std::vector<std::string>& stops_;
};

TEST(Client, PagesExistOnlyWhileConnected) {
  LibraryLog log;
  sim::TestScene scene(office_wechat());
  vexel::WeChatClient client;
  EXPECT_FALSE(client.is_connected());
  EXPECT_EQ(client.window().title(), "") << "the window is there before any connection";
  expect_not_connected([&] { client.chat_window(); });
  expect_not_connected([&] { client.group_manager(); });

  ASSERT_TRUE(client.connect());
  EXPECT_TRUE(client.is_connected());
  EXPECT_TRUE(log.has("INFO", "正在连接微信..."));
  const std::string first_run = client.chat_window()._run_id();
  client.group_manager();

  client.connect();
  EXPECT_NE(client.chat_window()._run_id(), first_run) << "each connect makes a new chat page";

  client.disconnect();
  EXPECT_FALSE(client.is_connected());
  expect_not_connected([&] { client.chat_window(); });
  expect_not_connected([&] { client.group_manager(); });
}

TEST(Client, FailedConnectLeavesTheEarlierPages) {
  LibraryLog log;
  sim::TestScene scene(office_wechat());
  vexel::WeChatClient client(true);
  const std::string run = client.chat_window()._run_id();
  scene.wechat().quit();
  EXPECT_THROW(client.connect(), vexel::WeChatNotFoundError);
  EXPECT_EQ(client.chat_window()._run_id(), run);
}

TEST(Client, AutoConnectWithoutWeChatFails) {
  LibraryLog log;
  sim::TestScene scene;  // no WeChat on the desktop
  EXPECT_THROW(vexel::WeChatClient client(true), vexel::WeChatNotFoundError);
}

TEST(Client, ScopeDisconnectsAndLetsTheErrorGoOn) {
  LibraryLog log;
  sim::TestScene scene(office_wechat());
  vexel::WeChatClient client;
  std::vector<std::string> stops;
  try {
    auto scope = client.scope();
    EXPECT_TRUE(client.is_connected());
    client._register_service(std::make_shared<StopRecorder>("listener", stops));
    ASSERT_TRUE(client.chat_window().send_to("Alice", "hello"));
    throw std::runtime_error("caller failed");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "caller failed");
  }
  EXPECT_FALSE(client.is_connected());
  EXPECT_EQ(stops, std::vector<std::string>{"listener"});
  expect_not_connected([&] { client.chat_window(); });
  EXPECT_EQ(scene.wechat().sent().size(), 1u);

  {
    auto scope = client.scope();
    EXPECT_TRUE(client.is_connected()) << "a later scope connects again";
  }
  EXPECT_FALSE(client.is_connected());
  EXPECT_EQ(log.count("INFO", "已断开微信连接"), 4) << "the client's line and the window's, twice";
}

TEST(Client, ServicesStopInStartOrderOnceEach) {
  LibraryLog log;
  sim::TestScene scene(office_wechat());
  vexel::WeChatClient client(true);
  std::vector<std::string> stops;
  for (const char* name : {"first", "second", "third"}) {
    client._register_service(std::make_shared<StopRecorder>(name, stops));
  }
  client.disconnect();
  client.disconnect();
  EXPECT_EQ(stops, (std::vector<std::string>{"first", "second", "third"}));
}

TEST(Client, RegistryOutlivesConnectionsWithItsOwnTimeToLive) {
  LibraryLog log;
  sim::TestScene scene(office_wechat());
  vexel::WeChatClient client(true);
  client.outgoing_registry().record("测试群", "周会改期");
  client.disconnect();
  client.connect();
  EXPECT_EQ(client.outgoing_registry().ttl_seconds(), 120.0);
  scene.clock().advance(119.0);
  EXPECT_TRUE(client.outgoing_registry().should_ignore("测试群", "周会改期"));
}

}  // namespace
