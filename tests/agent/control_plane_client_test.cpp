#include "agent/control_plane.h"

#include <gtest/gtest.h>

#include "agent/access_token.h"
#include "agent/command_queue.h"
#include "agent_fixture.h"
#include "common/json.h"
#include "common/text.h"
#include "support/control_plane.h"

namespace {

using agent::ControlPlaneError;
using agent::EventReply;
using agent::ProtocolError;
using jsonx::json;
using testsupport::Reply;
using testsupport::TestControlPlane;

class ControlPlaneClient : public ::testing::Test {
 protected:
  agent_test::VirtualPlatform platform;
  agent_test::TempDir dir;
  agent::Database db = agent::open_db(dir.path());
  TestControlPlane cp;
  agent::HttpClient client;
  std::string base = cp.base_url();
  std::string token = cp.access_token();

  bool claim() { return agent::claim_command(client, base, token, db); }
  void finish(const std::string& id, const std::string& result = "{}") {
    agent::store_claimed_command(db, {id, "health_check", "{}", "2099-01-01T00:00:00Z"});
    agent::take_next_command(db);
    agent::finish_command(db, id, "succeeded", result);
  }
};

TEST_F(ControlPlaneClient, TrailingSlashesDoNotChangeThePaths) {
  for (const char* suffix : {"", "/", "///"}) {
    const std::string url = agent::base_url_from(base + suffix);
    EXPECT_EQ(url, base);
    agent::heartbeat(client, url, token, std::nullopt);
  }
  for (const auto& request : cp.requests()) EXPECT_EQ(request.path, TestControlPlane::HEARTBEAT);
  EXPECT_EQ(cp.requests().size(), 3u);
}

TEST_F(ControlPlaneClient, RegisterStoresIdentityWithTheTokenProtected) {
  cp.set_enrolment("agent-7", "secret-token-7");
  ::testing::internal::CaptureStdout();
  agent::register_agent(client, base, "office-pc", "CODE-1", db);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Agent registered: agent-7\n");

  const auto request = cp.requests_to(TestControlPlane::REGISTER).at(0);
  EXPECT_EQ(*request.json, (json{{"registration_code", "CODE-1"}, {"agent_name", "office-pc"}, {"version", "0.4.30"}}));
  EXPECT_FALSE(request.has_header("Authorization"));
  EXPECT_EQ(request.header("Content-Type"), "application/json");

  EXPECT_EQ(agent::get_state(db, agent::AGENT_ID_KEY), "agent-7");
  const auto stored = agent::get_state(db, agent::ACCESS_TOKEN_KEY);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->find("secret-token-7"), std::string::npos);
  EXPECT_TRUE(platform.secrets.is_protected(*stored));
  EXPECT_EQ(agent::load_access_token(db), "secret-token-7");
}

TEST_F(ControlPlaneClient, PlainTokenOfAnEarlierVersionIsReadAndThenProtected) {
  agent::set_state(db, agent::ACCESS_TOKEN_KEY, "plain-old-token");
  EXPECT_EQ(agent::load_access_token(db), "plain-old-token");
  EXPECT_TRUE(platform.secrets.is_protected(*agent::get_state(db, agent::ACCESS_TOKEN_KEY)));
  EXPECT_EQ(agent::load_access_token(db), "plain-old-token");
}

TEST_F(ControlPlaneClient, RegistrationRejectionsCarryTheDetail) {
  const std::string long_text(400, 'x');
  struct Case {
    Reply reply;
    std::string message;
  };
  const Case cases[] = {
      {Reply::json(403, json{{"detail", "code already used"}}), "code already used"},
      {Reply::json(400, json{{"detail", {{"field", "registration_code"}}}}), R"({"field":"registration_code"})"},
      {Reply::json(400, json{{"detail", ""}, {"x", 1}}), R"({"detail":"","x":1})"},
      {Reply::json(422, json{{"error", "nope"}}), R"({"error":"nope"})"},
      {Reply::text(400, long_text), std::string(300, 'x')},
      {Reply::text(500, "服务器错误"), "服务器错误"},
      {Reply::text(400, "bad \xff\xfe bytes"), "bad \uFFFD\uFFFD bytes"},
  };
  for (const auto& c : cases) {
    cp.script("POST", TestControlPlane::REGISTER, c.reply);
    try {
      agent::register_agent(client, base, "pc", "code", db);
      ADD_FAILURE() << "accepted: " << c.reply.body;
    } catch (const agent::RegistrationRejected& e) {
      EXPECT_EQ(std::string(e.what()), "Agent registration was rejected: " + c.message);
    }
  }
  EXPECT_EQ(agent::get_state(db, agent::ACCESS_TOKEN_KEY), std::nullopt);
  EXPECT_EQ(agent::get_state(db, agent::AGENT_ID_KEY), std::nullopt);
}

TEST_F(ControlPlaneClient, RegistrationWithoutUsableReplyOrServerFails) {
  cp.script("POST", TestControlPlane::REGISTER, Reply::json(200, json{{"agent_id", "a"}}));
  EXPECT_THROW(agent::register_agent(client, base, "pc", "code", db), ProtocolError);
  cp.script("POST", TestControlPlane::REGISTER, Reply::text(200, "<html>"));
  EXPECT_THROW(agent::register_agent(client, base, "pc", "code", db), ProtocolError);
  cp.stop();
  EXPECT_THROW(agent::register_agent(client, base, "pc", "code", db), ControlPlaneError);
  EXPECT_EQ(agent::get_state(db, agent::ACCESS_TOKEN_KEY), std::nullopt);
}

TEST_F(ControlPlaneClient, HeartbeatIsDegradedOnlyWithAnErrorCode) {
  const std::pair<std::optional<std::string>, json> cases[] = {
      {std::nullopt, json{{"version", "0.4.30"}, {"worker_status", "ready"}, {"error_code", nullptr}}},
      {"", json{{"version", "0.4.30"}, {"worker_status", "ready"}, {"error_code", nullptr}}},
      {"TimeoutError", json{{"version", "0.4.30"}, {"worker_status", "degraded"}, {"error_code", "TimeoutError"}}},
  };
  for (const auto& [code, expected] : cases) agent::heartbeat(client, base, token, code);
  const auto sent = cp.requests_to(TestControlPlane::HEARTBEAT);
  ASSERT_EQ(sent.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(*sent[i].json, cases[i].second);
    EXPECT_EQ(sent[i].header("Authorization"), "Bearer " + token);
  }
}

TEST_F(ControlPlaneClient, ClaimStoresACommandOnceWithPayloadAsWritten) {
  cp.script("POST", TestControlPlane::CLAIM, Reply::json(200, json::object()));
  EXPECT_FALSE(claim());
  EXPECT_FALSE(claim());  // {"command": null}
  EXPECT_TRUE(agent_test::command_rows(db).empty());

  const json command{{"command_id", "c-1"},
                     {"command_type", "send_text"},
                     {"payload", {{"z", 1}, {"message", "你好 😀"}, {"nested", {{"b", 2}, {"a", 1}}}}},
                     {"expires_at", "2030-01-01T08:00:00+08:00"}};
  cp.queue_command(command);
  cp.queue_command(command);  // delivered twice
  EXPECT_TRUE(claim());
  EXPECT_TRUE(claim());
  const auto rows = agent_test::command_rows(db);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, "queued");
  EXPECT_EQ(rows[0].command_type, "send_text");
  EXPECT_EQ(rows[0].payload, R"({"message":"你好 😀","nested":{"a":1,"b":2},"z":1})");
  EXPECT_EQ(rows[0].expires_at, "2030-01-01T08:00:00+08:00");
  EXPECT_EQ(cp.requests_to(TestControlPlane::CLAIM).back().body, "");
}

TEST_F(ControlPlaneClient, ClaimFailuresAreToldApartAndStoreNothing) {
  enum Kind { control_plane, protocol };
  struct Case {
    const char* name;
    Reply reply;
    Kind kind;
  };
  const std::vector<Case> cases = {
      {"server error", Reply::status_only(500), control_plane},
      {"token refused", Reply::json(401, json{{"detail", "invalid token"}}), control_plane},
      {"dropped connection", Reply::dropped(), control_plane},
      {"not JSON", Reply::text(200, "<html>gateway</html>"), protocol},
      {"not an object", Reply::json(200, json::array({1})), protocol},
      {"invalid UTF-8", Reply::text(200, "{\"command\": \"\xff\"}", "application/json"), protocol},
      {"nested past any reply", Reply::text(200, std::string(1'000'000, '['), "application/json"), protocol},
  };
  for (const auto& c : cases) {
    cp.script("POST", TestControlPlane::CLAIM, c.reply);
    try {
      claim();
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const ControlPlaneError& e) {
      EXPECT_EQ(c.kind, control_plane) << c.name << ": " << e.what();
      EXPECT_EQ(std::string(e.what()).find(token), std::string::npos);
    } catch (const ProtocolError& e) {
      EXPECT_EQ(c.kind, protocol) << c.name << ": " << e.what();
    }
  }
  EXPECT_TRUE(agent_test::command_rows(db).empty());

  // Nesting that real payloads could have is kept, brackets in text do not count.
  json deep = "[[[[ {{{{";
  for (int i = 0; i < 200; ++i) deep = json::array({deep});
  cp.queue_command("deep", "t", json{{"deep", deep}});
  EXPECT_TRUE(claim());
  EXPECT_EQ(*jsonx::parse(agent_test::command_row(db, "deep")->payload), (json{{"deep", deep}}));
}

TEST_F(ControlPlaneClient, RequestsGiveUpAtTheTimeLimit) {
  // The reply is held far past the limit (the control plane lets it go when
  // it stops), and the limit leaves a loaded machine ample time for the
  // prompt reply that follows.
  agent::HttpClient impatient(1.0);
  cp.script("POST", TestControlPlane::CLAIM, Reply::json(200, json{{"command", nullptr}}).after(30));
  EXPECT_THROW(agent::claim_command(impatient, base, token, db), ControlPlaneError);
  // The client stays usable for the next request.
  EXPECT_FALSE(agent::claim_command(impatient, base, token, db));
}

TEST_F(ControlPlaneClient, ResultsGoOldestFirstAndStopAtTheFirstFailure) {
  finish("r1", R"({"n":1})");
  finish("r2", R"({"error_type":"ValueError","message":"bad"})");
  finish("r3");
  agent::Statement(db, "UPDATE commands SET result = NULL WHERE command_id = 'r3'").run();
  cp.script("POST", "/api/agents/me/commands/r2/result", Reply::status_only(502));
  agent::ResultRefusals refusals;

  EXPECT_THROW(agent::report_completed_commands(client, base, token, db, refusals), ControlPlaneError);
  EXPECT_EQ(agent_test::command_row(db, "r1")->reported, 1);
  EXPECT_EQ(agent_test::command_row(db, "r2")->reported, 0);
  EXPECT_EQ(agent_test::command_row(db, "r3")->reported, 0);
  EXPECT_EQ(cp.count(TestControlPlane::RESULT), 2u);  // r3 was not tried

  agent::report_completed_commands(client, base, token, db, refusals);
  const auto results = cp.results();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].command_id, "r1");
  EXPECT_EQ(results[0].result, (json{{"n", 1}}));
  EXPECT_EQ(results[1].command_id, "r2");
  EXPECT_EQ(results[1].result["error_type"], "ValueError");
  EXPECT_EQ(results[2].command_id, "r3");
  EXPECT_EQ(results[2].result, json::object());
  EXPECT_EQ(results[2].status, "succeeded");

  agent::report_completed_commands(client, base, token, db, refusals);  // nothing left
  EXPECT_EQ(cp.count(TestControlPlane::RESULT), 4u);
}

TEST(ResultPath, CommandIdsStayOneSegment) {
  EXPECT_EQ(agent::escape_path_segment("3f2a-9c_1"), "3f2a-9c_1");
  EXPECT_EQ(agent::escape_path_segment("../x"), "%2E%2E%2Fx");
  EXPECT_EQ(agent::escape_path_segment("a b?c#d"), "a%20b%3Fc%23d");
  EXPECT_EQ(agent::escape_path_segment("指令"), "%E6%8C%87%E4%BB%A4");
}

TEST_F(ControlPlaneClient, EventPostsSendTheirFieldsAndRead409AsRefusal) {
  const agent::IncomingMessageEvent incoming{"Alice", "session_item_Alice", 1, "hi there", "key-i"};
  const agent::NewFriendEvent new_friend{"Bob", "session_item_Bob", 0, "key-n"};
  const agent::FirstFriendRequestEvent request{std::string(64, 'a'), "key-f"};
  auto post_all = [&] {
    return std::vector<EventReply>{agent::post_incoming_message(client, base, token, incoming),
                                   agent::post_new_friend(client, base, token, new_friend),
                                   agent::post_first_friend_request(client, base, token, request)};
  };
  EXPECT_EQ(post_all(), std::vector<EventReply>(3, EventReply::accepted));
  EXPECT_EQ(*cp.requests_to(TestControlPlane::INCOMING_MESSAGES).at(0).json,
            (json{{"target", "Alice"}, {"session_automation_id", "session_item_Alice"},
                  {"session_occurrence", 1}, {"preview", "hi there"}, {"event_key", "key-i"}}));
  EXPECT_EQ(*cp.requests_to(TestControlPlane::NEW_FRIENDS).at(0).json,
            (json{{"name", "Bob"}, {"session_automation_id", "session_item_Bob"},
                  {"session_occurrence", 0}, {"event_key", "key-n"}}));
  EXPECT_EQ(*cp.requests_to(TestControlPlane::FIRST_FRIEND_REQUESTS).at(0).json,
            (json{{"request_fingerprint", std::string(64, 'a')}, {"event_key", "key-f"}}));

  for (const char* path : {TestControlPlane::INCOMING_MESSAGES, TestControlPlane::NEW_FRIENDS,
                           TestControlPlane::FIRST_FRIEND_REQUESTS}) {
    cp.script("POST", path, Reply::json(409, json{{"detail", "off"}}));
  }
  EXPECT_EQ(post_all(), std::vector<EventReply>(3, EventReply::refused));

  cp.script("POST", TestControlPlane::NEW_FRIENDS, Reply::status_only(500));
  EXPECT_THROW(agent::post_new_friend(client, base, token, new_friend), ControlPlaneError);
}

TEST_F(ControlPlaneClient, AutoReplySettingNormalisesContacts) {
  cp.script("GET", TestControlPlane::AUTO_REPLY,
            Reply::json(200, json{{"enabled", true}, {"contacts", {" Alice ", "", "  ", 42, nullptr, "张三"}}}));
  auto settings = agent::fetch_auto_reply_settings(client, base, token);
  EXPECT_TRUE(settings.enabled);
  EXPECT_EQ(settings.contacts, (std::vector<std::string>{"Alice", "42", "张三"}));

  cp.script("GET", TestControlPlane::AUTO_REPLY, Reply::json(200, json{{"enabled", false}}));
  settings = agent::fetch_auto_reply_settings(client, base, token);
  EXPECT_FALSE(settings.enabled);
  EXPECT_TRUE(settings.contacts.empty());

  cp.script("GET", TestControlPlane::AUTO_REPLY, Reply::text(200, "enabled"));
  EXPECT_THROW(agent::fetch_auto_reply_settings(client, base, token), ProtocolError);
  EXPECT_FALSE(cp.requests_to(TestControlPlane::AUTO_REPLY).back().has_header("Content-Type"));
}

}  // namespace
