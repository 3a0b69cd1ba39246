// The agent's side of the protocol against kesu-devplane, spoken by the
// worker's own client: enrolment, bearer tokens, heartbeats, the command
// queue with its results and expiry, and the three event intakes.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "agent/agent_fixture.h"
#include "agent/command_cycle.h"
#include "agent/control_plane.h"
#include "agent/iso_time.h"
#include "agent/state_store.h"
#include "devplane_fixture.h"

namespace {

using devplane_test::Answer;
using devplane_test::RunningDevplane;
using jsonx::json;

// Server and worker client share one directory and one virtual clock, so a test makes codes and
// commands expire by advancing the clock instead of waiting. The order of the members matters:
// devplane's clock reads `platform`, and `base` needs a running devplane.
class AgentProtocol : public ::testing::Test {
 protected:
  agent_test::VirtualPlatform platform;
  agent_test::TempDir dir;
  RunningDevplane devplane{dir.path(), [this] { return agent::to_epoch_micros(platform.clock.wall()); }};
  agent::Database db = agent::open_db(dir.path());
  agent::HttpClient http;
  const std::string base = devplane.base_url();

  // Reads in binary so that the search for secrets sees the bytes as stored; a file that cannot be
  // opened gives an empty string.
  std::string file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
};

// Follows a code through its first use, a second use and its expiry, then searches the database
// files for each secret handed out on the way.
TEST_F(AgentProtocol, RegistrationCodeEnrolsOnceUntilItExpiresAndNoSecretIsStoredInTheClear) {
  const auto code = devplane::create_registration_code(devplane.store, 600, {});
  // The quote would end a string literal if the name were pasted into an SQL statement; the name
  // must come back unchanged, with the table still there.
  const std::string name = "pc'); DROP TABLE agents; --";
  testing::internal::CaptureStdout();
  agent::register_agent(http, base, name, code.code, db);
  testing::internal::GetCapturedStdout();
  const std::string agent_id = agent::get_state(db, agent::AGENT_ID_KEY).value_or("");
  ASSERT_EQ(devplane.agents().size(), 1u);
  EXPECT_EQ(devplane.agents()[0]["agent_id"], agent_id);
  EXPECT_EQ(devplane.agents()[0]["name"], name);

  agent::Database second = agent::open_db(dir / "second");
  // The inner catch checks the message and throws again, because EXPECT_THROW tests only the type.
  EXPECT_THROW(
      {
        try {
          agent::register_agent(http, base, "pc-2", code.code, second);
        } catch (const agent::RegistrationRejected& e) {
          EXPECT_STREQ(e.what(), "Agent registration was rejected: registration code is unknown, used or expired");
          throw;
        }
      },
      agent::RegistrationRejected);

  const auto expiring = devplane::create_registration_code(devplane.store, 60, {});
  // One second past the code's lifetime of 60.
  platform.clock.advance(61);
  // Sent as a plain request to check the status itself, which the client would turn into an
  // exception.
  EXPECT_EQ(devplane.request("POST", "/api/agents/register", "",
                             json{{"registration_code", expiring.code}, {"agent_name", "x"}, {"version", "1"}})
                .status,
            403);
  EXPECT_EQ(devplane.agents().size(), 1u);

  const std::string token = devplane.enrol().access_token;
  // In WAL mode recent writes may still be only in the -wal file, so both files are searched.
  const std::string stored = file_bytes(dir / "devplane.db") + file_bytes(dir / "devplane.db-wal");
  // A token is an agent id, a dot and a secret. The part after the dot is searched for alone as
  // well, since storing just that would already give the secret away.
  for (const std::string& secret : {code.code, expiring.code, token, token.substr(token.find('.') + 1)}) {
    EXPECT_EQ(stored.find(secret), std::string::npos) << "a secret is stored in the clear";
  }
}

TEST_F(AgentProtocol, OnlyTheAgentsOwnTokenIsAcceptedAndHeartbeatsAreRecorded) {
  const auto enrolled = devplane.enrol();
  const auto other = devplane.enrol({}, "pc-2");
  // Changes the last character to a different digit, so the token keeps its length and form and
  // only its value is wrong.
  std::string altered = enrolled.access_token;
  altered.back() = altered.back() == '0' ? '1' : '0';
  // Starts at the dot, so it can be put straight behind another agent's id.
  const std::string secret = enrolled.access_token.substr(enrolled.access_token.find('.'));
  // In order: no token, one without the expected form, one wrong character, this agent's secret
  // under the other's id, and this agent's id with a made-up secret.
  for (const std::string& token : {std::string(), std::string("garbage"), altered, other.agent_id + secret,
                                   enrolled.agent_id + "." + std::string(64, '0')}) {
    EXPECT_THROW(agent::heartbeat(http, base, token, std::nullopt), agent::ControlPlaneError) << token;
  }
  // Refused heartbeats must leave no trace on the agent they name.
  EXPECT_TRUE(devplane.agents()[0]["last_heartbeat_at"].is_null());

  // An error name makes the client report "degraded"; without one, as further down, it reports
  // "ready" and the earlier error is cleared.
  agent::heartbeat(http, base, enrolled.access_token, std::string("TimeoutError"));
  json agent = devplane.agents()[0];
  EXPECT_EQ(agent["agent_id"], enrolled.agent_id);
  EXPECT_EQ(agent["worker_status"], "degraded");
  EXPECT_EQ(agent["error_code"], "TimeoutError");
  // The virtual clock has not moved since the heartbeat, so the times must match to the
  // microsecond.
  EXPECT_EQ(agent::parse_iso8601_instant(agent["last_heartbeat_at"].get<std::string>()),
            agent::to_epoch_micros(platform.clock.wall()));

  agent::heartbeat(http, base, enrolled.access_token, std::nullopt);
  agent = devplane.agents()[0];
  EXPECT_EQ(agent["worker_status"], "ready");
  EXPECT_TRUE(agent["error_code"].is_null());
  EXPECT_TRUE(devplane.agents()[1]["last_heartbeat_at"].is_null());
}

// Takes two commands of one agent through claim, execution and result, with a third that belongs
// to another agent to show that the queues are separate.
TEST_F(AgentProtocol, ClaimHandsOutTheAgentsCommandsOnceOldestFirstAndResultsCloseThem) {
  const auto enrolled = devplane.enrol();
  const auto other = devplane.enrol({}, "pc-2");
  const std::string first = devplane.queue(enrolled.agent_id, "health_check");
  const std::string second = devplane.queue(enrolled.agent_id, "send_text", json{{"target", "Alice"}, {"message", "你好"}});
  const std::string elsewhere = devplane.queue(other.agent_id, "health_check");

  // Two claims take this agent's two commands; the third finds nothing, although the other agent
  // still has one queued.
  EXPECT_TRUE(agent::claim_command(http, base, enrolled.access_token, db));
  EXPECT_TRUE(agent::claim_command(http, base, enrolled.access_token, db));
  EXPECT_FALSE(agent::claim_command(http, base, enrolled.access_token, db));
  EXPECT_EQ(devplane.command(first)["status"], "claimed");
  EXPECT_EQ(devplane.command(elsewhere)["status"], "queued");

  // The worker runs the first (health_check needs no WeChat) and reports it.
  ASSERT_TRUE(agent::execute_next_command(db, [](const std::string& type, const json&) {
    return type == "health_check" ? json{{"agent_version", "0.4.30"}, {"worker", "available"}}
                                  : throw std::runtime_error("not in this test");
  }));
  agent::ResultRefusals refusals;
  // Only the executed command has a result to report, so the second stays claimed.
  agent::report_completed_commands(http, base, enrolled.access_token, db, refusals);
  json closed = devplane.command(first);
  EXPECT_EQ(closed["status"], "succeeded");
  EXPECT_EQ(closed["result"], (json{{"agent_version", "0.4.30"}, {"worker", "available"}}));
  EXPECT_FALSE(closed["completed_at"].is_null());
  EXPECT_EQ(devplane.command(second)["status"], "claimed");

  // A repeated result (its answer was lost) is accepted and changes nothing;
  // results for commands the agent was not handed are refused.
  const auto post_result = [&](const std::string& token, const std::string& id, const json& body) {
    return devplane.request("POST", "/api/agents/me/commands/" + id + "/result", token, body).status;
  };
  // The late "failed" is answered with 200 but does not replace the "succeeded" already recorded.
  EXPECT_EQ(post_result(enrolled.access_token, first, json{{"status", "failed"}, {"result", json::object()}}), 200);
  EXPECT_EQ(devplane.command(first)["status"], "succeeded");
  // Another agent's command gets the same 404 as one that does not exist; the owner, who has not
  // claimed it yet, gets 409. The last two requests name a claimed command, so it is the unknown
  // status and the result that is no object that give 422.
  EXPECT_EQ(post_result(enrolled.access_token, elsewhere, json{{"status", "succeeded"}, {"result", json::object()}}), 404);
  EXPECT_EQ(post_result(other.access_token, elsewhere, json{{"status", "succeeded"}, {"result", json::object()}}), 409);
  EXPECT_EQ(post_result(enrolled.access_token, "cmd-none", json{{"status", "succeeded"}, {"result", json::object()}}), 404);
  EXPECT_EQ(post_result(enrolled.access_token, second, json{{"status", "done"}, {"result", json::object()}}), 422);
  EXPECT_EQ(post_result(enrolled.access_token, second, json{{"status", "failed"}, {"result", "oops"}}), 422);
  // Malformed results must not close the command.
  EXPECT_EQ(devplane.command(second)["status"], "claimed");
}

// Four threads empty one agent's queue of 24 commands at once, which tests that finding a command
// and marking it claimed are one step.
TEST_F(AgentProtocol, ConcurrentClaimsNeverHandOutACommandTwice) {
  const auto enrolled = devplane.enrol();
  std::set<std::string> queued;
  for (int i = 0; i < 24; ++i) queued.insert(devplane.queue(enrolled.agent_id, "health_check"));

  // Sized before the threads start and never resized, so each thread can fill its own vector
  // through a reference without a lock.
  std::vector<std::vector<std::string>> claimed(4);
  std::vector<std::thread> claimers;
  for (auto& mine : claimed) {
    claimers.emplace_back([&, &mine = mine] {
      for (;;) {
        const Answer answer = devplane.request("POST", "/api/agents/me/commands/claim", enrolled.access_token);
        // An empty queue is answered with 200 and a null command. Any other status also ends the
        // thread, and the commands it did not get then show up in the counts.
        if (answer.status != 200 || answer.body["command"].is_null()) return;
        mine.push_back(answer.body["command"]["command_id"]);
      }
    });
  }
  for (auto& claimer : claimers) claimer.join();
  // A multiset keeps duplicates: one command handed out twice would make 25 entries instead of 24.
  // Comparing as sets afterwards shows that none was lost or invented.
  std::multiset<std::string> all;
  for (const auto& mine : claimed) all.insert(mine.begin(), mine.end());
  EXPECT_EQ(all.size(), queued.size());
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), queued);
}

// Expiry is checked from both sides: a command claimed too late, and the time told to an agent
// that claims early enough.
TEST_F(AgentProtocol, ACommandPastItsExpiryIsNeverHandedOutAndAClaimedOneCarriesItsExpiry) {
  const auto enrolled = devplane.enrol();
  const std::string late = devplane.queue(enrolled.agent_id, "health_check", json::object(), 60);
  platform.clock.advance(61);
  // Passing the time alone does not change the stored status. The operator's list already shows
  // "expired" while the record still reads "queued"; the record is checked again after the list
  // and the claim.
  EXPECT_EQ(devplane.command(late)["status"], "queued");
  EXPECT_EQ(devplane.as_operator("GET", "/api/operator/commands").body["commands"][0]["status"], "expired");
  EXPECT_FALSE(agent::claim_command(http, base, enrolled.access_token, db));
  EXPECT_EQ(devplane.command(late)["status"], "expired");

  const std::string timely = devplane.queue(enrolled.agent_id, "health_check", json::object(), 90);
  const Answer claim = devplane.request("POST", "/api/agents/me/commands/claim", enrolled.access_token);
  ASSERT_EQ(claim.body["command"]["command_id"], timely);
  // The clock stands still between queueing and this check, so the expiry is exactly 90 seconds
  // from now.
  EXPECT_EQ(agent::parse_iso8601_instant(claim.body["command"]["expires_at"].get<std::string>()),
            agent::to_epoch_micros(platform.clock.wall() + 90));
}

// Posts events under one set of settings, changes the settings and posts again, checking both the
// answer the agent gets and what is kept.
TEST_F(AgentProtocol, EventsAreKeptOncePerKeyAndTheAgentsSettingsDecideWhatIsRefused) {
  devplane::AgentSettings settings;
  settings.auto_reply_enabled = true;
  settings.auto_reply_contacts = {"Alice"};
  const auto enrolled = devplane.enrol(settings);
  const std::string& token = enrolled.access_token;
  const Answer auto_reply = devplane.request("GET", "/api/agents/me/auto-reply", token);
  EXPECT_EQ(auto_reply.body, (json{{"enabled", true}, {"contacts", {"Alice"}}}));

  const agent::NewFriendEvent greeting{"Zed", "session_item_Zed", 0, "session_item_Zed:0:1"};
  EXPECT_EQ(agent::post_new_friend(http, base, token, greeting), agent::EventReply::accepted);
  // The same event key again: accepted like the first, but counted in times_seen instead of stored
  // as a second event.
  EXPECT_EQ(agent::post_new_friend(http, base, token, greeting), agent::EventReply::accepted);
  const std::string fingerprint(64, 'a');
  EXPECT_EQ(agent::post_first_friend_request(http, base, token, {fingerprint, "v2:" + fingerprint + ":1"}),
            agent::EventReply::accepted);
  EXPECT_EQ(agent::post_incoming_message(http, base, token, {"Alice", "session_item_Alice", 1, "在吗？", "session_item_Alice:1:1"}),
            agent::EventReply::accepted);
  // Bob is not among the auto-reply contacts, so his message is refused; it is kept all the same,
  // with 409 as its answer.
  EXPECT_EQ(agent::post_incoming_message(http, base, token, {"Bob", "session_item_Bob", 0, "hi", "session_item_Bob:0:1"}),
            agent::EventReply::refused);

  json events = devplane.events();  // newest first
  // Five posts make four events, because the greeting was sent twice. Index 3 is that greeting, 2
  // the friend request, 1 Alice's message and 0 Bob's.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[3]["kind"], "new_friend");
  EXPECT_EQ(events[3]["times_seen"], 2);
  EXPECT_EQ(events[3]["body"]["name"], "Zed");
  EXPECT_EQ(events[2]["kind"], "first_friend_request");
  EXPECT_EQ(events[1]["body"]["preview"], "在吗？");
  EXPECT_EQ(events[1]["answer"], 200);
  EXPECT_EQ(events[0]["answer"], 409);

  // Welcome automation off: greetings and friend requests are refused, and a
  // new generation of the greeting is a new event.
  const Answer changed = devplane.as_operator("PUT", "/api/operator/agents/" + enrolled.agent_id + "/settings",
                                              json{{"welcome_automation", false}, {"auto_reply_enabled", false}});
  ASSERT_EQ(changed.status, 200) << changed.body;
  // The change did not name the contacts, so they must still be there: members left out keep their
  // value.
  EXPECT_EQ(changed.body["settings"]["auto_reply_contacts"], json{"Alice"});
  EXPECT_EQ(agent::post_new_friend(http, base, token, {"Zed", "session_item_Zed", 0, "session_item_Zed:0:2"}),
            agent::EventReply::refused);
  EXPECT_EQ(agent::post_first_friend_request(http, base, token, {fingerprint, "v2:" + fingerprint + ":2"}),
            agent::EventReply::refused);
  EXPECT_EQ(agent::post_incoming_message(http, base, token, {"Alice", "session_item_Alice", 1, "还在吗", "session_item_Alice:1:2"}),
            agent::EventReply::refused);
  EXPECT_EQ(devplane.request("GET", "/api/agents/me/auto-reply", token).body, (json{{"enabled", false}, {"contacts", {"Alice"}}}));
  // The four events from before and three refused ones under new keys.
  EXPECT_EQ(devplane.events().size(), 7u);
}

// The token is valid in each case, so a refusal can only come from the body.
TEST_F(AgentProtocol, EventBodiesThatBreakTheProtocolAreRefusedWith422) {
  const std::string token = devplane.enrol().access_token;
  const std::string fingerprint(64, 'a');
  const json new_friend{{"name", "Zed"}, {"session_automation_id", "session_item_Zed"}, {"session_occurrence", 0}, {"event_key", "k"}};
  const json incoming{{"target", "Alice"}, {"session_automation_id", "session_item_Alice"}, {"session_occurrence", 0},
                      {"preview", "p"}, {"event_key", "k"}};
  // Takes the body by value, so each case changes one member of a fresh copy and the valid
  // original stays intact.
  const auto with = [](json body, const char* member, const json& value) {
    body[member] = value;
    return body;
  };
  struct Case {
    const char* path;
    json body;
  };
  // Each body breaks one rule: the form of the session id, a negative or fractional occurrence, an
  // empty key, a null preview, a fingerprint in capitals or one character short, an incomplete
  // heartbeat, and an array where an object belongs.
  const std::vector<Case> cases = {
      {"/api/agents/me/new-friends", with(new_friend, "session_automation_id", "abc")},
      {"/api/agents/me/new-friends", with(new_friend, "session_occurrence", -1)},
      {"/api/agents/me/new-friends", with(new_friend, "session_occurrence", 1.5)},
      {"/api/agents/me/new-friends", with(new_friend, "event_key", "")},
      {"/api/agents/me/incoming-messages", with(incoming, "preview", nullptr)},
      {"/api/agents/me/first-friend-requests", json{{"request_fingerprint", std::string(64, 'A')}, {"event_key", "k"}}},
      {"/api/agents/me/first-friend-requests", json{{"request_fingerprint", std::string(63, 'a')}, {"event_key", "k"}}},
      {"/api/agents/me/heartbeat", json{{"version", "0.4.30"}, {"worker_status", "ready"}}},
      {"/api/agents/me/heartbeat", json::array()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(devplane.request("POST", c.path, token, c.body).status, 422) << c.path << " " << c.body;
  }
  // A refused body must not be stored as an event, unlike the well-formed events that the settings
  // refuse.
  EXPECT_TRUE(devplane.events().empty());
}

// A body nested thousands deep would overflow the stack where it is copied
// or written out; it is refused as no JSON object at all.
TEST_F(AgentProtocol, BodiesNestedTooDeepAreRefusedAndTheServerGoesOn) {
  const auto enrolled = devplane.enrol();
  const std::string command_id = devplane.queue(enrolled.agent_id, "health_check");
  // Claimed beforehand, so that the state of the command gives no other reason to refuse the
  // result sent below.
  devplane.request("POST", "/api/agents/me/commands/claim", enrolled.access_token);
  // Well-formed JSON, 20000 arrays inside each other, so depth is the only thing wrong with it.
  const std::string deep = std::string(20000, '[') + std::string(20000, ']');
  struct Case {
    std::string path;
    std::string token;
    std::string body;
  };
  // The deep value is the whole body once; in the others it sits in an unknown member, in the
  // result and in the payload, so an outer object does not hide it.
  const std::vector<Case> cases = {
      {"/api/agents/register", "", deep},
      {"/api/agents/me/new-friends", enrolled.access_token,
       R"({"name":"Zed","session_automation_id":"session_item_Zed","session_occurrence":0,"event_key":"k","x":)" + deep + "}"},
      {"/api/agents/me/commands/" + command_id + "/result", enrolled.access_token,
       R"({"status":"succeeded","result":{"x":)" + deep + "}}"},
      {"/api/operator/agents/" + enrolled.agent_id + "/commands", devplane.access.token,
       R"({"command_type":"health_check","payload":{"x":)" + deep + "}}"},
  };
  for (const Case& c : cases) {
    // A plain client sends the text as it is; building it as a json value here would put the same
    // deep nesting on the test's own stack.
    httplib::Client client("127.0.0.1", devplane.port);
    httplib::Headers headers;
    if (!c.token.empty()) headers.emplace("Authorization", "Bearer " + c.token);
    const auto answer = client.Post(c.path.c_str(), headers, c.body, "application/json");
    // No answer at all would mean that the connection broke, as it would if the server had
    // crashed.
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, 422) << c.path;
    // The exact text tells this refusal from other reasons for a 422.
    EXPECT_EQ(answer->body, R"({"detail":"the body must be a JSON object"})") << c.path;
  }
  // The server still answers after all the cases, and none of them closed the command or left an
  // event.
  EXPECT_EQ(devplane.command(command_id)["status"], "claimed");
  EXPECT_TRUE(devplane.events().empty());
}

}  // namespace
