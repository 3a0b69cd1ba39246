#include "common/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, LengthAndCutCountCodePoints) {
  EXPECT_EQ(text::length("早上好 ok"), 6u);
  EXPECT_EQ(text::cut("早上好", 2), "早上");
  EXPECT_EQ(text::cut("ab", 5), "ab");
  EXPECT_EQ(text::cut("😀x", 1), "😀");
  // An invalid byte is one character and is never split from its neighbours.
  EXPECT_EQ(text::length("a\xff" "b"), 3u);
  EXPECT_EQ(text::cut("a\xff" "b", 2), "a\xff");
}

TEST(Text, WhitespaceSetIncludesSeparatorsAndIdeographicSpace) {
  for (char32_t cp : {0x09, 0x0D, 0x1C, 0x1F, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028,
                      0x2029, 0x202F, 0x205F, 0x3000})
    EXPECT_TRUE(text::is_whitespace(cp)) << std::hex << static_cast<unsigned>(cp);
  for (char32_t cp : {0x08, 0x200B, 0xFEFF, 0x41, 0x4E00})
    EXPECT_FALSE(text::is_whitespace(cp)) << std::hex << static_cast<unsigned>(cp);
}

TEST(Text, TrimCollapseCompact) {
  const std::string s = "\u3000 Hello\t\u00a0世界 \x1f\n";
  EXPECT_EQ(text::trim(s), "Hello\t\u00a0世界");
  EXPECT_EQ(text::collapse(s), "Hello 世界");
  EXPECT_EQ(text::compact(s), "Hello世界");
  EXPECT_EQ(text::trim(" \u2003 "), "");
  EXPECT_EQ(text::compact("a\xff b"), "a\xff" "b");
}

TEST(Text, Utf8ValidationAndRepair) {
  EXPECT_TRUE(text::is_valid_utf8("早上好"));
  EXPECT_FALSE(text::is_valid_utf8("\xc3"));
  EXPECT_FALSE(text::is_valid_utf8("\xed\xa0\x80"));  // surrogate
  EXPECT_FALSE(text::is_valid_utf8("\xc0\xaf"));      // overlong
  EXPECT_EQ(text::sanitize_utf8("a\xffz"), "a\uFFFDz");
}

}  // namespace
