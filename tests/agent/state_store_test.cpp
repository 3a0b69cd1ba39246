#include "agent/state_store.h"

#include <gtest/gtest.h>

#include "agent/command_queue.h"
#include "agent/session_keys.h"
#include "agent_fixture.h"
#include "common/json.h"

namespace {

using agent::ClaimedCommand;
using agent::Database;
using agent::Statement;
using agent_test::command_row;
using agent_test::command_rows;
using agent_test::TempDir;

ClaimedCommand command(const std::string& id, const std::string& payload = "{}") {
  return {id, "health_check", payload, "2099-01-01T00:00:00Z"};
}

void set_status(Database& db, const std::string& id, const std::string& status) {
  Statement(db, "UPDATE commands SET status = ?1 WHERE command_id = ?2").bind(1, status).bind(2, id).run();
}

// A second connection sees only what has been committed.
Database other_connection(const TempDir& dir) { return Database::open(dir / "state" / "agent.db"); }

TEST(StateStore, OpenCreatesMissingDirectoriesAndBothTables) {
  TempDir dir;
  Database db = agent::open_db(dir / "state" / "deeper");
  EXPECT_TRUE(std::filesystem::exists(dir / "state" / "deeper" / "agent.db"));

  std::vector<std::string> columns;
  Statement info(db, "SELECT name FROM pragma_table_info('commands') ORDER BY cid");
  while (info.step()) columns.push_back(*info.text(0));
  EXPECT_EQ(columns, (std::vector<std::string>{"command_id", "command_type", "payload", "expires_at",
                                               "status", "result", "reported", "received_at",
                                               "completed_at"}));
}

TEST(StateStore, SchemaRejectsBadRows) {
  TempDir dir;
  Database db = agent::open_db(dir / "state");
  const char* bad_rows[] = {
      // status outside the lifecycle
      "INSERT INTO commands (command_id, command_type, payload, expires_at, status) "
      "VALUES ('a', 't', '{}', 'x', 'done')",
      // a claimed command without an expiry
      "INSERT INTO commands (command_id, command_type, payload, status) VALUES ('b', 't', '{}', 'queued')",
      "INSERT INTO state (key, value) VALUES ('k', NULL)",
  };
  for (const char* sql : bad_rows) {
    EXPECT_THROW(Statement(db, sql).run(), agent::DatabaseError) << sql;
  }
  EXPECT_TRUE(command_rows(db).empty());
  // The defaults fill reported and received_at.
  agent::store_claimed_command(db, command("c"));
  auto row = command_row(db, "c");
  EXPECT_EQ(row->reported, 0);
  EXPECT_EQ(row->received_at.size(), std::string("2026-01-01 00:00:00").size());
}

TEST(StateStore, RestartFailsRunningCommandsOnlyAndReportsThem) {
  TempDir dir;
  {
    Database db = agent::open_db(dir / "state");
    for (const char* id : {"queued", "running", "succeeded", "failed"}) {
      agent::store_claimed_command(db, command(id));
    }
    set_status(db, "running", "running");
    agent::finish_command(db, "succeeded", "succeeded", R"({"ok":true})");
    agent::finish_command(db, "failed", "failed", R"({"error_type":"ValueError","message":"m"})");
    agent::mark_reported(db, "succeeded");
    agent::set_state(db, agent::LAST_ERROR_CODE_KEY, "");
  }
  Database db = agent::open_db(dir / "state");
  // The heartbeat says so, as after any failed command.
  EXPECT_EQ(agent::get_state(db, agent::LAST_ERROR_CODE_KEY), "AgentRestarted");

  auto running = command_row(db, "running");
  EXPECT_EQ(running->status, "failed");
  EXPECT_EQ(running->result,
            R"({"error_type":"AgentRestarted","message":"worker stopped before completion"})");
  EXPECT_TRUE(running->completed_at.has_value());
  EXPECT_EQ(running->reported, 0);
  EXPECT_EQ(command_row(db, "queued")->status, "queued");
  EXPECT_EQ(command_row(db, "succeeded")->result, R"({"ok":true})");
  EXPECT_EQ(command_row(db, "succeeded")->reported, 1);

  std::vector<std::string> unreported;
  for (auto& row : agent::list_unreported_results(db)) unreported.push_back(row.command_id);
  EXPECT_EQ(unreported.size(), 2u);
  EXPECT_NE(std::find(unreported.begin(), unreported.end(), "running"), unreported.end());
  // The queued one is still to run.
  EXPECT_EQ(agent::take_next_command(db)->command_id, "queued");

  // A start that finds nothing interrupted leaves the error code alone.
  agent::finish_command(db, "queued", "succeeded", "{}");
  agent::set_state(db, agent::LAST_ERROR_CODE_KEY, "");
  Database reopened = agent::open_db(dir / "state");
  EXPECT_EQ(agent::get_state(reopened, agent::LAST_ERROR_CODE_KEY), "");
}

TEST(StateStore, AReaderInAnotherConnectionDoesNotMakeACommitFail) {
  TempDir dir;
  Database db = agent::open_db(dir / "state");
  agent::store_claimed_command(db, command("c"));
  Database reader = other_connection(dir);
  {
    Statement reading(reader, "SELECT command_id FROM commands");
    ASSERT_TRUE(reading.step());  // a read stays open across the worker's commits
    agent::take_next_command(db);
    agent::finish_command(db, "c", "succeeded", "{}");
    agent::set_state(db, "k", "v");
  }
  EXPECT_EQ(command_row(reader, "c")->status, "succeeded");
  EXPECT_EQ(agent::get_state(reader, "k"), "v");
  // Each commit is flushed before it returns (FULL), not only at checkpoints.
  Statement synchronous(db, "PRAGMA synchronous");
  ASSERT_TRUE(synchronous.step());
  EXPECT_EQ(synchronous.integer(0), 2);
}

TEST(StateStore, StateValuesAbsentEmptyAndReplaced) {
  TempDir dir;
  Database db = agent::open_db(dir / "state");
  EXPECT_EQ(agent::get_state(db, "missing"), std::nullopt);

  struct Case {
    std::string key;
    std::vector<std::string> writes;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", {""}, ""},
      {"replaced", {"first", "second"}, "second"},
      {"emptied", {"value", ""}, ""},
      {"unicode", {"早上好 \x1f \\x1f"}, "早上好 \x1f \\x1f"},
      {"quote'; DROP TABLE state; --", {"x"}, "x"},
  };
  for (const auto& c : cases) {
    for (const auto& value : c.writes) agent::set_state(db, c.key, value);
  }
  Database other = other_connection(dir);
  for (const auto& c : cases) {
    EXPECT_EQ(agent::get_state(other, c.key), c.expected) << c.key;
  }
}

TEST(StateStore, ClaimedCommandIsStoredOnceWhateverItsStatus) {
  TempDir dir;
  Database db = agent::open_db(dir / "state");
  for (const char* status : {"queued", "running", "succeeded", "failed"}) {
    const std::string id = std::string("dup-") + status;
    ASSERT_TRUE(agent::store_claimed_command(db, command(id, R"({"v":1})")));
    set_status(db, id, status);
    const auto before = command_row(db, id);

    EXPECT_FALSE(agent::store_claimed_command(db, {id, "send_text", R"({"v":2})", "2000-01-01T00:00:00Z"}));
    const auto after = command_row(db, id);
    EXPECT_EQ(after->status, status);
    EXPECT_EQ(after->payload, R"({"v":1})");
    EXPECT_EQ(after->command_type, "health_check");
    EXPECT_EQ(after->expires_at, before->expires_at);
  }
  // Only the one still queued is ever taken.
  EXPECT_EQ(agent::take_next_command(db)->command_id, "dup-queued");
  EXPECT_EQ(agent::take_next_command(db), std::nullopt);
}

TEST(StateStore, TakeGivesArrivalOrderAndCommitsRunningFirst) {
  TempDir dir;
  Database db = agent::open_db(dir / "state");
  for (const char* id : {"c3", "c1", "c2"}) agent::store_claimed_command(db, command(id));

  auto first = agent::take_next_command(db);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->command_id, "c3");
  EXPECT_EQ(first->payload, "{}");
  EXPECT_EQ(first->expires_at, "2099-01-01T00:00:00Z");
  // Visible to another connection at once: committed before it is run.
  Database other = other_connection(dir);
  EXPECT_EQ(command_row(other, "c3")->status, "running");

  EXPECT_EQ(agent::take_next_command(db)->command_id, "c1");
  EXPECT_EQ(agent::take_next_command(db)->command_id, "c2");
  EXPECT_EQ(agent::take_next_command(db), std::nullopt);
}

TEST(StateStore, UnreportedResultsOldestCompletionFirstUntilMarked) {
  TempDir dir;
  Database db = agent::open_db(dir / "state");
  for (const char* id : {"a", "b", "c", "d"}) agent::store_claimed_command(db, command(id));
  agent::finish_command(db, "a", "succeeded", R"({"n":"a"})");
  agent::finish_command(db, "b", "failed", R"({"n":"b"})");
  agent::finish_command(db, "c", "succeeded", R"({"n":"c"})");
  // Completion times decide, not arrival.
  Statement(db, "UPDATE commands SET completed_at = '2026-01-01 00:00:09' WHERE command_id = 'a'").run();
  Statement(db, "UPDATE commands SET completed_at = '2026-01-01 00:00:01' WHERE command_id = 'c'").run();
  Statement(db, "UPDATE commands SET completed_at = '2026-01-01 00:00:05' WHERE command_id = 'b'").run();

  auto ids = [&] {
    std::vector<std::string> out;
    for (auto& row : agent::list_unreported_results(db)) out.push_back(row.command_id + ":" + row.status);
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<std::string>{"c:succeeded", "b:failed", "a:succeeded"}));
  agent::mark_reported(db, "b");
  EXPECT_EQ(ids(), (std::vector<std::string>{"c:succeeded", "a:succeeded"}));
  EXPECT_EQ(agent::list_unreported_results(db).front().result, R"({"n":"c"})");
}

TEST(StateStore, ActiveCommandWhileQueuedOrRunning) {
  TempDir dir;
  Database db = agent::open_db(dir / "state");
  EXPECT_FALSE(agent::has_active_command(db));
  agent::store_claimed_command(db, command("x"));
  EXPECT_TRUE(agent::has_active_command(db));
  agent::take_next_command(db);
  EXPECT_TRUE(agent::has_active_command(db));
  agent::finish_command(db, "x", "failed", "{}");
  EXPECT_FALSE(agent::has_active_command(db));
}

TEST(StateStore, ReusedStatementsStartAfreshEachTime) {
  TempDir dir;
  Database db = agent::open_db(dir / "state");
  agent::set_state(db, "a", "1");
  agent::set_state(db, "b", "2");
  const char* sql = "SELECT value FROM state WHERE key = ?1";
  {
    Statement outer(db, sql);
    outer.bind(1, std::string_view("a"));
    ASSERT_TRUE(outer.step());
    // The same query while the first is still open gets its own statement.
    Statement inner(db, sql);
    inner.bind(1, std::string_view("b"));
    ASSERT_TRUE(inner.step());
    EXPECT_EQ(inner.text(0), "2");
    EXPECT_EQ(outer.text(0), "1");
  }
  {
    Statement unbound(db, sql);  // bindings of the last use are gone
    EXPECT_FALSE(unbound.step());
  }
  // A statement left after a failed step is usable again.
  const char* insert = "INSERT INTO state (key, value) VALUES (?1, ?2)";
  EXPECT_THROW(Statement(db, insert).bind(1, std::string_view("a")).bind(2, std::string_view("x")).run(),
               agent::DatabaseError);
  Statement(db, insert).bind(1, std::string_view("c")).bind(2, std::string_view("3")).run();
  EXPECT_EQ(agent::get_state(db, "c"), "3");
  EXPECT_EQ(agent::get_state(db, "a"), "1");
}

TEST(StateStore, BothSessionKeyFormsSurviveStorage) {
  EXPECT_EQ(agent::new_friend_session_key("session_item_张三", 2), "session_item_张三\\x1f2");
  EXPECT_EQ(agent::auto_reply_session_key("session_item_张三", 0), std::string("session_item_张三\x1f" "0"));

  // Maps as an earlier version wrote them: the control character escaped
  // as \u001f, the four characters as an escaped backslash.
  struct Case {
    const char* key;
    const char* stored;
    std::string expected_key;
  };
  const Case cases[] = {
      {agent::NEW_FRIEND_MARKERS_KEY, R"({"session_item_李四\\x1f0":{"active":true,"generation":1}})",
       agent::new_friend_session_key("session_item_李四", 0)},
      {agent::AUTO_REPLY_ROWS_KEY, R"({"session_item_李四\u001f3":{"generation":0,"signature":"ab"}})",
       agent::auto_reply_session_key("session_item_李四", 3)},
  };
  TempDir dir;
  {
    Database db = agent::open_db(dir / "state");
    for (const auto& c : cases) agent::set_state(db, c.key, c.stored);
  }
  Database db = agent::open_db(dir / "state");
  for (const auto& c : cases) {
    const auto text = agent::get_state(db, c.key);
    EXPECT_EQ(text, c.stored);
    const auto map = jsonx::parse(*text);
    ASSERT_TRUE(map && map->is_object());
    EXPECT_TRUE(map->contains(c.expected_key)) << c.stored;
    // Written back, the key keeps its form.
    agent::set_state(db, c.key, jsonx::dump(*map));
    EXPECT_TRUE(jsonx::parse(*agent::get_state(db, c.key))->contains(c.expected_key));
  }
}

}  // namespace
