#include "agent/command_cycle.h"

#include <gtest/gtest.h>

#include "agent/command_dispatch.h"
#include "agent/command_queue.h"
#include "agent/iso_time.h"
#include "agent/recent_outgoing.h"
#include "agent_fixture.h"
#include "common/errors.h"
#include "common/text.h"

namespace {

using jsonx::json;
using agent_test::command_row;

// An error kind with a name longer than the heartbeat keeps.
class VeryLongNamedError : public errors::NamedError {
 public:
  using NamedError::NamedError;
  std::string kind() const override { return std::string(100, 'K'); }
};

class CommandCycle : public ::testing::Test {
 protected:
  agent_test::VirtualPlatform platform;
  agent_test::TempDir dir;
  agent::Database db = agent::open_db(dir.path());

  // An expiry `seconds` from the virtual now, in the given offset form.
  std::string expiry(double seconds, const char* offset = "Z") {
    std::string text = agent::format_utc_iso8601(agent::to_epoch_micros(platform.clock.wall() + seconds));
    return text.substr(0, text.size() - 6) + offset;
  }

  void queue(const std::string& id, const std::string& type, const std::string& payload,
             const std::string& expires_at) {
    agent::store_claimed_command(db, {id, type, payload, expires_at});
  }

  json result_of(const std::string& id) { return *jsonx::parse(*command_row(db, id)->result); }
  std::optional<std::string> last_error() { return agent::get_state(db, agent::LAST_ERROR_CODE_KEY); }
};

TEST_F(CommandCycle, HealthCheckSucceedsAndClearsTheErrorCode) {
  agent::set_state(db, agent::LAST_ERROR_CODE_KEY, "TimeoutError");
  queue("h", "health_check", "[\"ignored\"]", expiry(60));
  EXPECT_TRUE(agent::execute_next_command(db));
  const auto row = command_row(db, "h");
  EXPECT_EQ(row->status, "succeeded");
  EXPECT_EQ(row->result, R"({"agent_version":"0.4.30","worker":"available"})");
  EXPECT_TRUE(row->completed_at.has_value());
  EXPECT_EQ(row->reported, 0);
  EXPECT_EQ(last_error(), "");
  EXPECT_FALSE(agent::execute_next_command(db));
}

TEST_F(CommandCycle, FailuresBecomeResultsWithTheirKind) {
  struct Case {
    std::string type;
    std::string payload;
    std::string expires_at;
    std::string error_type;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"health_check", "{}", expiry(0), "TimeoutError", "command expired before local execution"},
      {"health_check", "{}", expiry(-3600, "+00:00"), "TimeoutError", "command expired before local execution"},
      // 09:00 at +08:00 is 01:00 UTC: an hour before now, though it reads later.
      {"health_check", "{}", expiry(-3600 + 8 * 3600, "+08:00"), "TimeoutError", "command expired before local execution"},
      {"health_check", "{}", "2099-01-01T00:00:00", "ValueError",
       "command expires_at is not usable: ISO 8601 time without a UTC offset: 2099-01-01T00:00:00"},
      {"health_check", "{}", "tomorrow", "ValueError",
       "command expires_at is not usable: invalid ISO 8601 time: tomorrow"},
      {"reboot", "{}", expiry(60), "ValueError", "unsupported command type: reboot"},
      {"Health_Check", "{}", expiry(60), "ValueError", "unsupported command type: Health_Check"},
      {"send_text", "[1,2]", expiry(60), "ValueError", "send_text payload must be a JSON object"},
      {"send_text", "null", expiry(60), "ValueError", "send_text payload must be a JSON object"},
      {"health_check", "{broken", expiry(60), "ValueError", "command payload is not JSON"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "c" + std::to_string(n++);
    queue(id, c.type, c.payload, c.expires_at);
    ASSERT_TRUE(agent::execute_next_command(db));
    const auto row = command_row(db, id);
    EXPECT_EQ(row->status, "failed") << c.type << " " << c.expires_at;
    EXPECT_EQ(result_of(id), (json{{"error_type", c.error_type}, {"message", c.message}}))
        << c.type << " " << c.expires_at;
    EXPECT_EQ(last_error(), c.error_type);
  }
}

TEST_F(CommandCycle, ExpiryStrictlyInTheFutureRuns) {
  queue("z", "health_check", "{}", expiry(0.001));
  agent::execute_next_command(db);
  EXPECT_EQ(command_row(db, "z")->status, "succeeded");
  queue("lower-z", "health_check", "{}", expiry(5, "z"));
  agent::execute_next_command(db);
  EXPECT_EQ(command_row(db, "lower-z")->status, "succeeded");
}

TEST_F(CommandCycle, MessagesAreCutTo500AndErrorCodesTo80Characters) {
  queue("long", "anything", "{}", expiry(60));
  agent::execute_next_command(db, [](const std::string&, const json&) -> json {
    throw VeryLongNamedError(std::string(590, 'm') + "末尾十个字符在这里");  // 599 characters
  });
  const json result = result_of("long");
  EXPECT_EQ(result["error_type"], std::string(100, 'K'));
  const std::string message = result["message"];
  EXPECT_EQ(text::length(message), 500u);
  EXPECT_EQ(message, std::string(500, 'm'));
  EXPECT_EQ(last_error(), std::string(80, 'K'));

  queue("multibyte", "anything", "{}", expiry(60));
  agent::execute_next_command(db, [](const std::string&, const json&) -> json {
    throw std::runtime_error(std::string(499, 'a') + "早晚");
  });
  EXPECT_EQ(result_of("multibyte")["message"], std::string(499, 'a') + "早");
}

TEST_F(CommandCycle, SuccessfulSendTextFeedsTheRecentOutgoingMemory) {
  const auto succeed = [](const std::string&, const json&) { return json{{"sent", true}}; };
  struct Case {
    json payload;
    std::vector<std::string> remembered_for;
  };
  const std::vector<Case> cases = {
      {{{"target", "Alice"}, {"message", "message for alice one"}}, {"Alice"}},
      {{{"target", "Bob"}, {"targets", nullptr}, {"message", "message for bob number two"}}, {"Bob"}},
      {{{"target", "ignored"}, {"targets", {"Carol", 5, "Dan"}}, {"message", "message for the team three"}},
       {"Carol", "Dan"}},
      {{{"targets", "Erin"}, {"message", "targets that are not a list"}}, {}},
      {{{"target", "Frank"}, {"message", 12345678}}, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "s" + std::to_string(n++);
    queue(id, "send_text", jsonx::dump(c.payload), expiry(60));
    agent::execute_next_command(db, succeed);
    EXPECT_EQ(command_row(db, id)->status, "succeeded");
  }
  const auto records = *jsonx::parse(agent::get_state(db, agent::RECENT_OUTGOING_KEY).value_or("[]"));
  std::vector<std::string> targets;
  for (const auto& record : records) targets.push_back(record["target"]);
  EXPECT_EQ(targets, (std::vector<std::string>{"Alice", "Bob", "Carol", "Dan"}));
  EXPECT_TRUE(agent::is_recent_outgoing_preview(db, "Dan", "message for the team"));

  // Failed sends and other types are not remembered.
  queue("failed", "send_text", R"({"target":"Gina","message":"never actually sent"})", expiry(60));
  agent::execute_next_command(db, [](const std::string&, const json&) -> json { throw std::runtime_error("x"); });
  queue("welcome", "approve_first_friend_and_welcome", R"({"target":"Hank","message":"welcome message text"})", expiry(60));
  agent::execute_next_command(db, succeed);
  EXPECT_FALSE(agent::is_recent_outgoing_preview(db, "Gina", "never actually sent"));
  EXPECT_FALSE(agent::is_recent_outgoing_preview(db, "Hank", "welcome message text"));
}

TEST_F(CommandCycle, ASentTextStaysSucceededWhenRecordingItFails) {
  // agent.db refuses the bookkeeping after the send (as a full disk would).
  db.exec("CREATE TRIGGER refuse_memory BEFORE INSERT ON state WHEN NEW.key = 'auto_reply_recent_outgoing_v1' "
          "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  queue("sent", "send_text", R"({"target":"Alice","message":"a text that did go out"})", expiry(60));
  ::testing::internal::CaptureStderr();
  agent::execute_next_command(db, [](const std::string&, const json&) { return json{{"sent", true}}; });
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(command_row(db, "sent")->status, "succeeded");
  EXPECT_EQ(result_of("sent"), (json{{"sent", true}}));
  EXPECT_NE(logged.find("Command sent succeeded, but recording it failed: "), std::string::npos) << logged;
  EXPECT_NE(logged.find("disk is full"), std::string::npos) << logged;
}

TEST_F(CommandCycle, ExpiredCommandIsNeverExecuted) {
  int calls = 0;
  queue("old", "send_text", R"({"target":"a","message":"b"})", expiry(-1));
  agent::execute_next_command(db, [&](const std::string&, const json&) {
    ++calls;
    return json::object();
  });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(result_of("old")["error_type"], "TimeoutError");
}

TEST(IsoTime, ParsesOffsetsAndFormatsUtc) {
  const std::int64_t base = agent::parse_iso8601_instant("2026-03-01T00:00:00Z");
  EXPECT_EQ(base, 1772323200LL * 1000000);
  struct Case {
    const char* text;
    std::int64_t micros_after_base;
  };
  const Case same[] = {
      {"2026-03-01T00:00:00+00:00", 0},
      {"2026-03-01T08:00:00+08:00", 0},
      {"2026-02-28T19:30:00-0430", 0},
      {"2026-03-01T01:00:00+01", 0},
      {"2026-03-01 00:00:00.5z", 500000},
      {"2026-03-01T00:00:00.1234567+00:00", 123456},
      {"2026-03-01T00:00Z", 0},
  };
  for (const auto& c : same) {
    EXPECT_EQ(agent::parse_iso8601_instant(c.text) - base, c.micros_after_base) << c.text;
  }
  for (const char* bad : {"", "2026-02-30T00:00:00Z", "2026-03-01T24:00:00Z", "2026-03-01T00:00:00+25:00",
                          "2026-03-01T00:00:00 Z", "2026-3-1T00:00:00Z", "2026-03-01T00:00:00Zjunk",
                          "2026-03-01", "2026-03-01T00:00:00", "\xff\xfe"}) {
    EXPECT_THROW(agent::parse_iso8601_instant(bad), std::invalid_argument) << bad;
  }
  EXPECT_EQ(agent::format_utc_iso8601(base + 7), "2026-03-01T00:00:00.000007+00:00");
  EXPECT_EQ(agent::format_utc_iso8601(0), "1970-01-01T00:00:00.000000+00:00");
}

}  // namespace
