// Placeholders for private text keep each word's length and script, keep
// spacing and punctuation, and give a word the same stand-in wherever it is.
#include <gtest/gtest.h>

#include "common/text.h"
#include "vexel/core/private_text.h"

namespace {

enum class Script { space, kept, latin_lower, latin_upper, digit, han, hangul };

// White space is tested first, so it never reaches the ranges. Whatever lies outside them, such as
// a full-width comma or an emoji, falls through to kept and must come back unchanged.
Script script_of(char32_t cp) {
  if (text::is_whitespace(cp)) return Script::space;
  if (cp >= 'a' && cp <= 'z') return Script::latin_lower;
  if (cp >= 'A' && cp <= 'Z') return Script::latin_upper;
  if (cp >= '0' && cp <= '9') return Script::digit;
  if (cp >= 0x4E00 && cp <= 0x9FFF) return Script::han;
  if (cp >= 0xAC00 && cp <= 0xD7A3) return Script::hangul;
  return Script::kept;
}

TEST(PrivateText, EachCharacterKeepsItsScriptAndPunctuationStays) {
  for (const char* original : {"Tom Lee", "测试群 Bob: 早上好 09:12", "김철수", "Amy，你好！😀", "  ", ""}) {
    const std::u32string was = text::decode(original);
    const std::u32string now = text::decode(vexel::placeholder_text(original));
    // This has to be an ASSERT, because the loop below uses one index for both strings.
    ASSERT_EQ(was.size(), now.size()) << original;
    for (std::size_t i = 0; i < was.size(); ++i) {
      EXPECT_EQ(script_of(was[i]), script_of(now[i])) << original << " at " << i;
      if (script_of(was[i]) == Script::space || script_of(was[i]) == Script::kept) EXPECT_EQ(was[i], now[i]);
    }
  }
}

TEST(PrivateText, AWordHasOneStandInWhereverItStands) {
  const std::string alone = vexel::placeholder_text("Alice");
  EXPECT_NE(alone, "Alice");
  EXPECT_EQ(vexel::placeholder_text("Alice 在吗").substr(0, 5), alone);
  // Offsets are in bytes: two Han characters of three bytes each and a space make 7. This holds
  // for the placeholder too, since Han stays in a range where each character takes three bytes.
  EXPECT_EQ(vexel::placeholder_text("在吗 Alice").substr(7), alone);
  EXPECT_NE(vexel::placeholder_text("Alicf"), alone) << "different words, different stand-ins";
  EXPECT_NE(vexel::placeholder_text("张三"), vexel::placeholder_text("李四"));
}

}  // namespace
