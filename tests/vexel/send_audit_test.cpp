/*
 * Checks the send audit log, which holds one JSON object per line, ended by CRLF, in a file apart
 * from the library log. The fixture points both logs into a temporary folder and drops the loggers
 * already made, because settings and loggers outlive a single test. Each test writes through
 * log_send_audit and then compares or parses the raw bytes of the files.
 */
#include "vexel/utils/send_audit.h"

#include <gtest/gtest.h>

#include <sstream>

#include "temp_dir.h"
#include "vexel/settings.h"

namespace {

class SendAuditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vexel::Settings s;
    s.LOG_FILE = dir.file("vexel.log");
    // The folders audit/logs are not created here, so the records can be read back only if the
    // logger makes them.
    s.SEND_AUDIT_LOG_FILE = dir.file("audit/logs/send.jsonl");
    vexel::reload_settings(s);
    vexel::forget_loggers_for_testing();
  }
  // The member dir is destroyed after this returns, so the loggers are gone before their folder is
  // removed.
  void TearDown() override {
    vexel::forget_loggers_for_testing();
    vexel::reload_settings();
  }
  std::string audit_text() const { return vexel_test::read_bytes(dir.path() / "audit/logs/send.jsonl"); }

  vexel_test::TempDir dir;
};

TEST_F(SendAuditTest, RecordIsOneCompactLineInTheFixedKeyOrder) {
  vexel::SendAuditRecord record;
  record.run_id = "0b7f3c7e-8a51-4c39-9d55-2f8f1c5e7a10";
  record.target = "测试群";
  record.attempt = 2;
  record.phase = "send";
  record.success = false;
  record.exception_type = "ControlNotFoundError";
  record.exception_msg = "未找到聊天输入框";
  record.elapsed_ms = 1534;

  testing::internal::CaptureStdout();
  vexel::log_send_audit(vexel::send_audit_payload(record));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // The whole file is compared, which fixes the key order, the lack of spaces, the unescaped
  // Chinese text and the CRLF at the end.
  EXPECT_EQ(audit_text(),
            "{\"run_id\":\"0b7f3c7e-8a51-4c39-9d55-2f8f1c5e7a10\",\"target\":\"测试群\","
            "\"attempt\":2,\"phase\":\"send\",\"success\":false,"
            "\"exception_type\":\"ControlNotFoundError\",\"exception_msg\":\"未找到聊天输入框\","
            "\"elapsed_ms\":1534}\r\n");
  // Audit records never reach the library log.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "vexel.log"));
}

TEST_F(SendAuditTest, KeysKeepTheCallersOrderAndRecordsAppend) {
  jsonx::ordered_json first;
  first["zeta"] = "末";
  first["alpha"] = 1;
  vexel::log_send_audit(first);
  vexel::log_send_audit(jsonx::ordered_json{{"b", true}, {"a", nullptr}});
  EXPECT_EQ(audit_text(), "{\"zeta\":\"末\",\"alpha\":1}\r\n{\"b\":true,\"a\":null}\r\n");
  EXPECT_EQ(&vexel::get_send_audit_logger(), &vexel::get_send_audit_logger());
}

TEST_F(SendAuditTest, LineBreaksInATargetStayEscapedInTheRecord) {
  // JSON escapes the controls itself; the separators that line-based tools
  // also split at are escaped too, and the record still reads back.
  vexel::log_send_audit(jsonx::ordered_json{{"target", "群\n名\u2028x\u0085y"}});
  const std::string text = audit_text();
  EXPECT_EQ(text, "{\"target\":\"群\\n名\\u2028x\\u0085y\"}\r\n");
  // The last two bytes are the CRLF, which is not part of the JSON.
  EXPECT_EQ(jsonx::parse(text.substr(0, text.size() - 2))->at("target"), "群\n名\u2028x\u0085y");
}

TEST_F(SendAuditTest, AuditRollsOverBySizeWithWholeRecords) {
  vexel::Settings s = vexel::settings();
  s.LOG_MAX_BYTES = 300;
  s.LOG_BACKUP_COUNT = 1;
  vexel::reload_settings(s);
  // Dropped again so that the logger made for the first record below takes up the new limits.
  vexel::forget_loggers_for_testing();
  for (int i = 0; i < 20; ++i) vexel::log_send_audit(jsonx::ordered_json{{"target", "测试群"}, {"attempt", i}});

  // 20 records of about 40 bytes fill 300-byte files several times over:
  // the rolled file must be there, each file within the limit, and the
  // oldest records gone.
  const auto folder = dir.path() / "audit/logs";
  EXPECT_FALSE(std::filesystem::exists(folder / "send.2.jsonl"));
  int first = -1, last = -1;
  // The older file comes first, so the attempt numbers must run on without a gap from one file
  // into the next. A record takes 36 or 37 bytes with its CRLF, so at most eight fit into 300
  // bytes; two files hold at most 16 of the 20, and record 0 has to be gone.
  for (const char* name : {"send.1.jsonl", "send.jsonl"}) {
    const std::string text = vexel_test::read_bytes(folder / name);
    EXPECT_FALSE(text.empty()) << name;
    EXPECT_LE(text.size(), 300u) << name;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      // getline removes only the LF, so a CR at the end shows that the record was not cut off.
      ASSERT_TRUE(line.ends_with("\r")) << line;
      const auto record = jsonx::parse(line.substr(0, line.size() - 1));
      ASSERT_TRUE(record) << line;
      if (last >= 0) EXPECT_EQ(record->at("attempt"), last + 1);
      last = record->at("attempt");
      if (first < 0) first = last;
    }
  }
  EXPECT_GT(first, 0) << "the oldest records were rolled away";
  EXPECT_EQ(last, 19);
}

}  // namespace
