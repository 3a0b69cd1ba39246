#include "agent_control/state_files.h"

#include <gtest/gtest.h>

#include "common/json.h"
#include "control_fixture.h"
#include "platform/platform.h"
#include "platform/posix/aes_gcm_secrets.h"

namespace fs = std::filesystem;
using namespace agent_control;
using control_test::read_file;
using control_test::TempDir;
using control_test::write_file;

namespace {

// Real protection under a key of the test's own.
class StateFiles : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path state = dir / "state";
  platform::AesGcmSecrets secrets{dir / "key" / "secret.key"};
  platform::ScopedPlatform guard{platform::Platform{.secrets = &secrets}};
};

}  // namespace

TEST_F(StateFiles, ConfigIsWrittenInItsExactLayoutWithTheCodeProtected) {
  save_config(state, ControllerSettings{"https://cp.example/", "前台电脑", "REG-123456"});
  const std::string written = read_file(state / "controller.json");
  const auto parsed = jsonx::parse(written);
  ASSERT_TRUE(parsed);
  const std::string stored_code = parsed->at("registration_code").get<std::string>();
  EXPECT_TRUE(secrets.is_protected(stored_code));
  EXPECT_EQ(written.find("REG-123456"), std::string::npos);
  EXPECT_EQ(written,
            "{\n"
            "  \"server\": \"https://cp.example/\",\n"
            "  \"name\": \"前台电脑\",\n"
            "  \"registration_code\": \"" + stored_code + "\",\n"
            "  \"poll_seconds\": 10,\n"
            "  \"watchdog_seconds\": 180,\n"
            "  \"new_friend_monitor\": true\n"
            "}");
  EXPECT_FALSE(fs::exists(state / "controller.tmp"));

  const StoredSettings loaded = load_config(state);
  EXPECT_EQ(loaded.server, "https://cp.example/");
  EXPECT_EQ(loaded.name, "前台电脑");
  EXPECT_EQ(loaded.registration_code, "REG-123456");

  // No code: stored as empty text, read back as empty.
  save_config(state, ControllerSettings{"s", "n", ""});
  EXPECT_NE(read_file(state / "controller.json").find("\"registration_code\": \"\","), std::string::npos);
  EXPECT_EQ(load_config(state).registration_code, "");
}

TEST_F(StateFiles, ConfigFromAnEarlierVersionOrBrokenReadsSafely) {
  struct Case {
    std::string content;
    std::optional<std::string> server, name, code;
  };
  const Case cases[] = {
      {R"({"server": "s", "name": "n", "registration_code": "PLAIN-OLD"})", "s", "n", "PLAIN-OLD"},
      {R"({"server": "s", "registration_code": "kesu-aesgcm:v1:AAAA"})", "s", std::nullopt, std::nullopt},
      {R"({"server": 5, "name": null, "registration_code": ["x"]})", std::nullopt, std::nullopt, std::nullopt},
      {R"(["server", "name"])", std::nullopt, std::nullopt, std::nullopt},
      {R"({"server": "s", )", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"\xff\xfe{}", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    write_file(state / "controller.json", c.content);
    const StoredSettings loaded = load_config(state);
    EXPECT_EQ(loaded.server, c.server) << c.content;
    EXPECT_EQ(loaded.name, c.name) << c.content;
    EXPECT_EQ(loaded.registration_code, c.code) << c.content;
  }
  const StoredSettings missing = load_config(dir / "nowhere");
  EXPECT_FALSE(missing.server || missing.name || missing.registration_code);
}

TEST_F(StateFiles, WorkerStatusIsOneLineAndReadsBack) {
  write_worker_status(state, WorkerStatus{"starting", std::nullopt});
  EXPECT_EQ(read_file(state / "worker-status.json"), R"({"state":"starting"})");
  const WorkerStatus starting = worker_status(state);
  EXPECT_EQ(starting.state, "starting");
  EXPECT_EQ(starting.message, std::nullopt);

  write_worker_status(state, WorkerStatus{"error", "无法连接\nline two"});
  EXPECT_EQ(read_file(state / "worker-status.json"), R"({"state":"error","message":"无法连接\nline two"})");
  EXPECT_EQ(worker_status(state).message, "无法连接\nline two");
  EXPECT_FALSE(fs::exists(state / "worker-status.tmp"));

  for (const std::string broken : {"[1]", "{", "", R"({"state": 3, "message": {}})"}) {
    write_file(state / "worker-status.json", broken);
    const WorkerStatus status = worker_status(state);
    EXPECT_FALSE(status.state || status.message) << broken;
  }
  EXPECT_FALSE(worker_status(dir / "nowhere").state);
}

TEST_F(StateFiles, WritersCreateTheStateDirectory) {
  const fs::path deep = dir / "a" / "b" / "c";
  write_worker_status(deep, WorkerStatus{"starting", std::nullopt});
  save_config(deep / "d", ControllerSettings{"s", "n", "c"});
  EXPECT_TRUE(fs::exists(deep / "worker-status.json"));
  EXPECT_TRUE(fs::exists(deep / "d" / "controller.json"));
}

TEST_F(StateFiles, SupervisorPidParsing) {
  const std::pair<std::string, std::optional<platform::ProcessId>> cases[] = {
      {"1234", 1234},
      {" 1234\n", 1234},
      {"\t\r\n77 \r\n", 77},
      {"+9", 9},
      {"-5", -5},
      {"abc", std::nullopt},
      {"12ab", std::nullopt},
      {"12 34", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+-5", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"１２", std::nullopt},
  };
  for (const auto& [content, pid] : cases) {
    write_file(state / "supervisor.pid", content);
    EXPECT_EQ(supervisor_pid(state), pid) << content;
  }
  EXPECT_EQ(supervisor_pid(dir / "nowhere"), std::nullopt);
}
