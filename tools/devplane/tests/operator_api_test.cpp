// The operator's side of kesu-devplane: the token on every route, queueing
// rules, the transcript and the desktop's picture served read-only, and the
// dashboard's files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "agent/agent_fixture.h"
#include "devplane_fixture.h"

namespace {

using devplane_test::Answer;
using devplane_test::RunningDevplane;
using jsonx::json;

class OperatorApi : public ::testing::Test {
 protected:
  agent_test::TempDir dir;
  // The clock passed below reads this member at each call, so time stands still unless a test
  // changes it.
  std::int64_t now = 1'800'000'000'000'000;
  // Both files are named but neither exists at first: that gives an empty transcript and a 404 for
  // the picture.
  RunningDevplane devplane{dir.path(), [this] { return now; }, {dir / "transcript.jsonl", dir / "desktop.svg"}};

  void append_transcript(const std::string& text) {
    // No line end is added, so a test can leave a line half written. Binary mode keeps the byte
    // offsets exact.
    std::ofstream out(dir / "transcript.jsonl", std::ios::app | std::ios::binary);
    out << text;
  }
  // As the agent writes it: beside, then renamed over.
  void write_picture(const std::string& svg) {
    {
      // The inner block closes the stream, and so flushes it, before the rename. The rename
      // replaces the old picture in one step, so no reader meets half a file.
      std::ofstream out(dir / "desktop.tmp", std::ios::binary | std::ios::trunc);
      out << svg;
    }
    std::filesystem::rename(dir / "desktop.tmp", dir / "desktop.svg");
  }
  httplib::Result get_picture(const std::string& path = "/api/operator/picture", const std::string& etag = "") {
    // Uses its own client because Answer drops the headers, and these tests need the tag, the type
    // and the policy.
    httplib::Client client("127.0.0.1", devplane.port);
    httplib::Headers headers{{"Authorization", "Bearer " + devplane.access.token}};
    if (!etag.empty()) headers.emplace("If-None-Match", etag);
    return client.Get(path, headers);
  }
};

constexpr const char* kPicture =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><text>微信 Alice</text></svg>)";

// A route that fails names the request in kesu-devplane's log; the path
// is the client's, so it is escaped and stays one line.
TEST_F(OperatorApi, AFailingRouteLogsItsPathAsOneLine) {
  {
    // A second connection drops the table under the running server, so the route's query fails.
    // The block closes that connection before the request is made.
    agent::Database other = agent::Database::open(dir / "devplane.db");
    other.exec("DROP TABLE commands");
  }
  ::testing::internal::CaptureStderr();
  // %0A decodes to a line feed and %E2%80%A8 to U+2028, the Unicode line separator. Logged as they
  // are, the text after them could pass for a log line of its own.
  const Answer answer = devplane.as_operator("GET", "/api/operator/commands/x%0Akesu-devplane:%20forged%E2%80%A8line");
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer.status, 500);
  // rfind from position 0 tests for a prefix, which leaves the reason after "failed: " open.
  EXPECT_EQ(logged.rfind("kesu-devplane: GET /api/operator/commands/x\\nkesu-devplane: forged\\u2028line failed: ", 0), 0u)
      << logged;
  // The single line feed is the one that ends the log line.
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
}

TEST_F(OperatorApi, EveryRouteWantsTheOperatorToken) {
  // The picture, the agent and the command have to exist, or the right token would meet a 404 in
  // the second check.
  write_picture(kPicture);
  const auto enrolled = devplane.enrol();
  const std::string command_id = devplane.queue(enrolled.agent_id, "health_check");
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"GET", "/api/operator/agents"},
      {"PUT", "/api/operator/agents/" + enrolled.agent_id + "/settings"},
      {"POST", "/api/operator/agents/" + enrolled.agent_id + "/commands"},
      {"GET", "/api/operator/commands"},
      {"GET", "/api/operator/commands/" + command_id},
      {"GET", "/api/operator/events"},
      {"GET", "/api/operator/transcript"},
      {"GET", "/api/operator/picture"},
  };
  // One body serves both the POST and the PUT route; the member meant for the other route is no
  // obstacle.
  const json body{{"command_type", "health_check"}, {"welcome_automation", false}};
  for (const auto& [method, path] : routes) {
    // The empty token sends no Authorization header, the second differs from the right one only in
    // the case of its last letter, and the third is valid but belongs to an agent.
    for (const std::string& token : {std::string(), std::string("operator-secreT"), enrolled.access_token}) {
      EXPECT_EQ(devplane.request(method, path, token, body).status, 401) << method << " " << path << " " << token;
    }
    // The same route with the right token has to succeed, which shows that the 401s came from the
    // token and not from the request.
    EXPECT_LT(devplane.as_operator(method, path, method == "GET" ? std::nullopt : std::optional<json>(body)).status, 300)
        << method << " " << path;
  }
}

TEST_F(OperatorApi, QueueingChecksTheAgentTheTypeThePayloadAndTheExpiry) {
  const auto enrolled = devplane.enrol();
  const std::string path = "/api/operator/agents/" + enrolled.agent_id + "/commands";
  struct Case {
    std::string path;
    json body;
    int status;
  };
  // Each refused case breaks one rule, and the expiry is tried both as zero and as a number in
  // quotes. The last case is accepted, so it leaves one command in the queue for the count further
  // down.
  const std::vector<Case> cases = {
      {"/api/operator/agents/agent-none/commands", json{{"command_type", "health_check"}}, 404},
      {path, json{{"command_type", "Send Text"}}, 422},
      {path, json{{"command_type", ""}}, 422},
      {path, json{{"payload", json::object()}}, 422},
      {path, json{{"command_type", "send_text"}, {"payload", json::array()}}, 422},
      {path, json{{"command_type", "send_text"}, {"payload", json::object()}, {"expires_in_seconds", 0}}, 422},
      {path, json{{"command_type", "send_text"}, {"payload", json::object()}, {"expires_in_seconds", "60"}}, 422},
      {path, json{{"command_type", "no_such_type"}}, 201},  // the agent answers unknown types itself
  };
  for (const Case& c : cases) EXPECT_EQ(devplane.as_operator("POST", c.path, c.body).status, c.status) << c.body;

  // Quotes, SQL text and Chinese characters have to come back unchanged, as data.
  const json payload{{"target", "O'Brien\"; DELETE FROM commands; --"}, {"message", "你好"}};
  const Answer queued = devplane.as_operator("POST", path, json{{"command_type", "send_text"}, {"payload", payload}});
  ASSERT_EQ(queued.status, 201);
  EXPECT_EQ(queued.body["command"]["payload"], payload);
  EXPECT_EQ(queued.body["command"]["status"], "queued");
  // Two commands: the accepted no_such_type and this send_text. The refused cases queued nothing.
  EXPECT_EQ(devplane.as_operator("GET", "/api/operator/commands?agent_id=" + enrolled.agent_id).body["commands"].size(), 2u);
  // A limit of zero is an error, not a request for an empty list.
  EXPECT_EQ(devplane.as_operator("GET", "/api/operator/commands?limit=0").status, 422);
}

TEST_F(OperatorApi, SettingsChangeOnlyTheMembersGivenAndRefuseWrongTypes) {
  const auto enrolled = devplane.enrol();
  const std::string path = "/api/operator/agents/" + enrolled.agent_id + "/settings";
  // Names are trimmed, then empty ones and repeats are dropped: " Alice " becomes "Alice", the
  // last "Alice" is then a duplicate, and "Alice", "Bob" remain in the order first seen.
  const Answer changed = devplane.as_operator("PUT", path, json{{"auto_reply_contacts", {" Alice ", "", "Bob", "Alice"}}});
  ASSERT_EQ(changed.status, 200);
  // The two other members were not sent and keep the values the agent was enrolled with.
  EXPECT_EQ(changed.body["settings"],
            (json{{"auto_reply_enabled", false}, {"auto_reply_contacts", {"Alice", "Bob"}}, {"welcome_automation", true}}));
  EXPECT_EQ(devplane.as_operator("PUT", path, json{{"auto_reply_enabled", "yes"}}).status, 422);
  EXPECT_EQ(devplane.as_operator("PUT", path, json{{"auto_reply_contacts", {1}}}).status, 422);
  // An empty object changes nothing and is well formed, so the unknown agent is the only ground
  // for refusal.
  EXPECT_EQ(devplane.as_operator("PUT", "/api/operator/agents/agent-none/settings", json::object()).status, 404);
  // Read again after the refused requests: they left the stored list as it was.
  EXPECT_EQ(devplane.agents()[0]["settings"]["auto_reply_contacts"], (json{"Alice", "Bob"}));
}

TEST_F(OperatorApi, TranscriptIsFollowedInWholeLines) {
  // The transcript counts as available as soon as a path is configured, even before the file
  // exists.
  EXPECT_EQ(devplane.as_operator("GET", "/api/operator/transcript").body,
            (json{{"available", true}, {"entries", json::array()}, {"next", 0}}));

  const std::string first = R"({"t":1.5,"event":"selected","chat":"Alice","occurrence":0})" "\n";
  const std::string second = R"({"t":2.0,"event":"sent","chat":"Alice","occurrence":0,"text":"你好"})" "\n";
  // The third entry breaks off inside the word "sent", as when a reader comes while the writer is
  // still at work.
  append_transcript(first + second + R"({"t":3.0,"event":"se)");
  Answer page = devplane.as_operator("GET", "/api/operator/transcript?from=0");
  ASSERT_EQ(page.body["entries"].size(), 2u);
  EXPECT_EQ(page.body["entries"][1]["text"], "你好");
  // The offset counts bytes, not characters, and stops after the last complete line, so the
  // unfinished one is left for the next read.
  EXPECT_EQ(page.body["next"], first.size() + second.size());

  // Completes the broken line: "se and nt" join to "sent".
  append_transcript(R"(nt","chat":"Bob","occurrence":0,"text":"hi"})" "\n");
  // Passing `next` back as `from` starts at the beginning of the line that was incomplete before,
  // so it arrives whole and the first two are not repeated.
  page = devplane.as_operator("GET", "/api/operator/transcript?from=" + std::to_string(page.body["next"].get<int>()));
  ASSERT_EQ(page.body["entries"].size(), 1u);
  EXPECT_EQ(page.body["entries"][0]["chat"], "Bob");

  // A transcript started anew (shorter than the offset) is read from its start.
  std::filesystem::remove(dir / "transcript.jsonl");
  append_transcript(first);
  // The new file holds one line of 59 bytes, so 500 lies past its end.
  page = devplane.as_operator("GET", "/api/operator/transcript?from=500");
  EXPECT_EQ(page.body["entries"].size(), 1u);
  EXPECT_EQ(page.body["next"], first.size());
}

TEST_F(OperatorApi, WithoutATranscriptThePanelIsUnavailable) {
  agent_test::TempDir other;
  // Needs a folder of its own, since the store's file has a fixed name within the folder.
  RunningDevplane plain(other.path(), [this] { return now; });
  EXPECT_EQ(plain.as_operator("GET", "/api/operator/transcript").body["available"], false);
}

// The page swaps pictures only when the tag changed, so an unchanged
// picture costs a 304 and no redraw.
TEST_F(OperatorApi, PictureIsServedAsAnImageThatRunsNoScriptAndIsFetchedAgainOnlyWhenItChanged) {
  write_picture(kPicture);
  auto first = get_picture();
  // The result is empty when the connection failed, so it is asserted before it is dereferenced.
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, kPicture);
  EXPECT_EQ(first->get_header_value("Content-Type"), "image/svg+xml");
  EXPECT_EQ(first->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(first->get_header_value("Cache-Control"), "no-store");
  const std::string policy = first->get_header_value("Content-Security-Policy");
  // Looks for single directives, so the policy may hold others beside them.
  EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
  EXPECT_NE(policy.find("sandbox"), std::string::npos) << policy;
  const std::string tag = first->get_header_value("ETag");
  ASSERT_FALSE(tag.empty());

  // Sends the tag back as If-None-Match, the way a browser asks whether its copy is still current.
  auto same = get_picture("/api/operator/picture", tag);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->status, 304);
  EXPECT_TRUE(same->body.empty());
  EXPECT_EQ(same->get_header_value("ETag"), tag);

  // Five bytes give way to three, so the picture differs in content and in length.
  write_picture(std::string(kPicture).replace(std::string(kPicture).find("Alice"), 5, "Bob"));
  auto changed = get_picture("/api/operator/picture", tag);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_NE(changed->body.find("Bob"), std::string::npos);
  EXPECT_NE(changed->get_header_value("ETag"), tag);
}

// The route serves the one file named on the command line, or a 404 that
// says why: nothing in the request, and no link put in the file's place,
// can make it serve another.
TEST_F(OperatorApi, PictureRouteServesOnlyTheFileNamedOrA404) {
  // A body that is not JSON, or has no detail, gives an empty string, which then fails the search
  // in a readable way.
  const auto detail = [](const httplib::Result& result) {
    return jsonx::parse(result->body).value_or(json::object()).value("detail", "");
  };
  auto missing = get_picture();
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_NE(detail(missing).find("has not written"), std::string::npos) << missing->body;

  // The word "secret" is a marker: finding it in an answer would mean the transcript was served
  // through the picture route.
  append_transcript(R"({"t":1.0,"event":"sent","chat":"Alice","occurrence":0,"text":"secret"})" "\n");
  // The link leads to a file that exists and can be read, so the 404 must come from its being a
  // link and not from a missing target.
  std::filesystem::create_symlink(dir / "transcript.jsonl", dir / "desktop.svg");
  auto linked = get_picture();
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->status, 404);
  EXPECT_EQ(linked->body.find("secret"), std::string::npos) << linked->body;
  std::filesystem::remove(dir / "desktop.svg");
  std::filesystem::create_directory(dir / "desktop.svg");
  EXPECT_EQ(get_picture()->status, 404);
  // A rename cannot put a file over a directory, so it has to go before write_picture.
  std::filesystem::remove(dir / "desktop.svg");

  write_picture(kPicture);
  // Query parameters have no effect here: the answer is the full picture each time.
  for (const char* path : {"/api/operator/picture?file=transcript.jsonl", "/api/operator/picture?from=0&path=../devplane.db"}) {
    auto answer = get_picture(path);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->body, kPicture) << path;
  }
  // The status is left open for these paths; what matters is that no image and no transcript text
  // comes back. The requests carry the operator token, so a 401 does not hide the outcome.
  for (const char* path : {"/api/operator/picture/../transcript", "/api/operator/picture/devplane.db",
                           "/api/operator/picture.svg", "/api/operator/picture%2f..%2ftranscript"}) {
    auto answer = get_picture(path);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->get_header_value("Content-Type").find("image/"), std::string::npos) << path;
    EXPECT_EQ(answer->body.find("secret"), std::string::npos) << path;
  }

  agent_test::TempDir other;
  RunningDevplane plain(other.path(), [this] { return now; });
  const Answer unset = plain.as_operator("GET", "/api/operator/picture");
  EXPECT_EQ(unset.status, 404);
  // The detail names the missing option, unlike the earlier 404 for a configured picture that is
  // not there yet.
  EXPECT_NE(unset.body.value("detail", "").find("--sim-picture"), std::string::npos) << unset.body;
}

TEST_F(OperatorApi, DashboardServesItsThreeFilesUnderAStrictPolicyAndNothingElse) {
  // No token is sent: the page loads without one, while the operator routes ask for it.
  httplib::Client client("127.0.0.1", devplane.port);
  for (const char* path : {"/", "/dashboard.js", "/dashboard.css"}) {
    const auto result = client.Get(path);
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(result->status, 200) << path;
    EXPECT_NE(result->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
  }
  EXPECT_NE(client.Get("/")->body.find("<script src=\"/dashboard.js\""), std::string::npos);
  // The page answers at "/" only, not at "/index.html". %2e%2e is an encoded "..", so stepping out
  // of the folder is tried in both spellings.
  for (const char* path : {"/index.html", "/../CMakeLists.txt", "/%2e%2e/CMakeLists.txt", "/tests", "/api/operator"}) {
    const auto result = client.Get(path);
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(result->status, 404) << path;
  }
}

}  // namespace
