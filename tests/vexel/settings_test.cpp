/*
 * Checks how settings are built from environment variables and then kept for the process. The
 * tests of read_settings pass a lookup over a map and a fixed directory, so the machine's own
 * environment does not affect them. The last test works on the process-wide settings instead, so
 * it puts its own table in first and reloads at the end.
 */
#include "vexel/settings.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The map is moved into the closure, so the lookup owns its values and does not depend on the
// caller's argument. A missing name gives nullopt, which keeps an unset variable apart from an
// empty one.
vexel::EnvironmentLookup environment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(AllowedGroups, SplitsTrimsAndDropsEmptyPieces) {
  struct Case {
    std::string value;
    std::vector<std::string> groups;
  };
  // Only white space around a piece is trimmed; the space inside the last name stays. Pieces that
  // are empty after trimming are dropped, so a value of bare commas gives no groups.
  const std::vector<Case> cases = {
      {" 测试群 , 客户群A,, 群B ,", {"测试群", "客户群A", "群B"}},
      {"", {}},
      {"   ", {}},
      {",,,", {}},
      {"only", {"only"}},
      // Full-width spaces count as white space too.
      {"\u3000工作群\u3000,\t群 二\n", {"工作群", "群 二"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vexel::parse_allowed_groups(c.value), c.groups) << "value: [" << c.value << "]";
  }
}

TEST(Settings, DefaultsFixTheFileNamesAgainstTheCurrentDirectory) {
  const std::filesystem::path cwd = std::filesystem::path("/srv") / "agent";
  const vexel::Settings s = vexel::read_settings(environment({}), cwd);
  EXPECT_TRUE(s.ALLOWED_GROUPS.empty());
  EXPECT_EQ(s.LOG_LEVEL, "INFO");
  EXPECT_EQ(s.LOG_FILE, (cwd / "vexel.log").string());
  EXPECT_EQ(s.SEND_AUDIT_LOG_FILE, (cwd / "vexel_send_audit.jsonl").string());
}

TEST(Settings, EnvironmentValuesAreUsedUnchanged) {
  const vexel::Settings s = vexel::read_settings(
      environment({{"WECHAT_ALLOWED_GROUPS", "甲群, 乙群"},
                   {"WECHAT_LOG_LEVEL", "debug"},
                   {"WECHAT_LOG_FILE", "logs/lib.log"},
                   {"WECHAT_SEND_AUDIT_LOG_FILE", "audit.jsonl"}}),
      "/srv/agent");
  // Only the group list is parsed. The level keeps its lower case, and the relative file names are
  // not joined to the directory, which serves the defaults alone.
  EXPECT_EQ(s.ALLOWED_GROUPS, (std::vector<std::string>{"甲群", "乙群"}));
  EXPECT_EQ(s.LOG_LEVEL, "debug");
  EXPECT_EQ(s.LOG_FILE, "logs/lib.log");
  EXPECT_EQ(s.SEND_AUDIT_LOG_FILE, "audit.jsonl");
}

TEST(Settings, LogRollingSizesAreWholeNumbersWithDefaults) {
  struct Case {
    std::optional<std::string> max_bytes;
    std::optional<std::string> backups;
    std::size_t want_max_bytes;
    std::size_t want_backups;
  };
  // A value that is not a usable whole number falls back to the default without an error: "10MB"
  // is not read as 10, and a count of -1 is refused. Spaces around a number are accepted.
  const std::size_t size = vexel::DEFAULT_LOG_MAX_BYTES;
  const std::size_t count = vexel::DEFAULT_LOG_BACKUP_COUNT;
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, size, count},
      {" 1048576 ", "2", 1048576, 2},
      {"0", "0", size, 0},  // a size of 0 would roll on every line; no old files is allowed
      {"10MB", "-1", size, count},
      {"", "many", size, count},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> values;
    // An unset value is left out of the map and an empty one is put in, so both cases are really
    // tested.
    if (c.max_bytes) values["WECHAT_LOG_MAX_BYTES"] = *c.max_bytes;
    if (c.backups) values["WECHAT_LOG_BACKUP_COUNT"] = *c.backups;
    const vexel::Settings s = vexel::read_settings(environment(values), "/srv");
    EXPECT_EQ(s.LOG_MAX_BYTES, c.want_max_bytes) << c.max_bytes.value_or("unset");
    EXPECT_EQ(s.LOG_BACKUP_COUNT, c.want_backups) << c.backups.value_or("unset");
  }
}

TEST(Settings, ProcessTableIsReadOnceUntilReloaded) {
  vexel::Settings custom;
  custom.ALLOWED_GROUPS = {"群"};
  vexel::reload_settings(custom);
  const vexel::Settings& first = vexel::settings();
  EXPECT_EQ(first.ALLOWED_GROUPS, custom.ALLOWED_GROUPS);
  // The same address shows that a second call does not build a new table.
  EXPECT_EQ(&vexel::settings(), &first);
  // Without an argument the custom table is discarded, so the values are fetched again below and
  // not read through first.
  vexel::reload_settings();
  EXPECT_FALSE(vexel::settings().LOG_FILE.empty());
}

}  // namespace
