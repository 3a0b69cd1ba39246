#include "common/log_text.h"

#include <gtest/gtest.h>

namespace {

TEST(LogText, EverythingThatCouldBreakALineIsEscapedAndNothingElse) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"plain 文字 \\ \"quoted\"", "plain 文字 \\ \"quoted\""},
      {"Eve\n2026-12-15 10:00:00,000 - vexel - INFO - forged", "Eve\\n2026-12-15 10:00:00,000 - vexel - INFO - forged"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {std::string("nul\0bell\x07" "esc\x1b" "del\x7f", 17), "nul\\x00bell\\x07esc\\x1bdel\\x7f"},
      {"next\u0085line \u2028line\u2029para", "next\\u0085line \\u2028line\\u2029para"},
      {"\u00a0\u2027\u202a kept", "\u00a0\u2027\u202a kept"},
      {"bad \xff\xc2 bytes\xe2\x80", "bad \xff\xc2 bytes\xe2\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::escape_controls(c.in), c.out);
}

}  // namespace
