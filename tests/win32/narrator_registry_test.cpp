// Narrator's RunningState in the real HKEY_CURRENT_USER, set up with the
// system's reg.exe so the test does not share code with what it checks.
#include <gtest/gtest.h>

#include <variant>

#include "desktop_programs.h"
#include "platform/desktop.h"
#include "vexel/core/accessibility_setup.h"
#include "vexel/core/errors.h"

namespace {

const std::string kKey = "HKCU\\SOFTWARE\\Microsoft\\Narrator\\NoRoam";

int reg(std::vector<std::string> args) {
  args.insert(args.begin(), "reg");
  const auto pid = platform::processes().spawn(platform::SpawnOptions{args, "", false});
  return platform::processes().wait(pid, 60).value_or(-1);
}

std::optional<platform::RegistryValue> running_state() {
  return platform::desktop().open_user_key(vexel::NARRATOR_KEY, false)->query_value(vexel::NARRATOR_RUNNING_STATE);
}

TEST(NarratorRegistry, RunningStateBecomesOneWhereItIsMissingOrZeroAndIsLeftOtherwise) {
  struct Case {
    const char* name;
    std::vector<std::string> setup;  // reg.exe arguments after the key, or none
    vexel::RegistryCheckResult expected;
    platform::RegistryValue after;
  };
  const std::vector<Case> cases = {
      {"missing", {}, vexel::RegistryCheckResult::created_missing, std::uint32_t{1}},
      {"zero", {"/t", "REG_DWORD", "/d", "0"}, vexel::RegistryCheckResult::fixed_zero, std::uint32_t{1}},
      {"one", {"/t", "REG_DWORD", "/d", "1"}, vexel::RegistryCheckResult::unchanged, std::uint32_t{1}},
      {"other number", {"/t", "REG_DWORD", "/d", "7"}, vexel::RegistryCheckResult::unchanged, std::uint32_t{7}},
      {"text zero", {"/t", "REG_SZ", "/d", "0"}, vexel::RegistryCheckResult::unchanged, std::string("0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(reg({"add", kKey, "/f"}), 0);
    reg({"delete", kKey, "/v", "RunningState", "/f"});
    if (!c.setup.empty()) {
      std::vector<std::string> args{"add", kKey, "/v", "RunningState"};
      args.insert(args.end(), c.setup.begin(), c.setup.end());
      args.push_back("/f");
      ASSERT_EQ(reg(args), 0);
    }
    EXPECT_EQ(vexel::check_and_fix_registry(), c.expected);
    EXPECT_EQ(running_state(), std::optional<platform::RegistryValue>(c.after));
  }
}

TEST(NarratorRegistry, AMissingKeyIsNotCreatedAndFailsAsARegistryError) {
  reg({"delete", kKey, "/f"});
  try {
    vexel::check_and_fix_registry();
    ADD_FAILURE() << "no error";
  } catch (const vexel::RegistryError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("访问注册表失败: ", 0), 0u) << e.what();
  }
  EXPECT_THROW(platform::desktop().open_user_key(vexel::NARRATOR_KEY, false), platform::RegistryAccessError);
}

}  // namespace
