#include "common/json.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(Json, DumpSortsKeysAndKeepsNonAscii) {
  auto value = jsonx::json::parse(R"({"b":{"z":1,"a":"早"},"a":[1]})");
  EXPECT_EQ(jsonx::dump(value), R"({"a":[1],"b":{"a":"早","z":1}})");
}

TEST(Json, OrderedDumpKeepsMemberOrder) {
  jsonx::ordered_json value;
  value["z"] = 1;
  value["a"] = 2;
  EXPECT_EQ(jsonx::dump(value), R"({"z":1,"a":2})");
  EXPECT_EQ(jsonx::dump_indented(value, 2), "{\n  \"z\": 1,\n  \"a\": 2\n}");
}

TEST(Json, InvalidUtf8NeverThrows) {
  jsonx::json value = std::string("a\xff");
  EXPECT_EQ(jsonx::dump(value), "\"a\uFFFD\"");
  EXPECT_FALSE(jsonx::parse("{nope").has_value());
  EXPECT_FALSE(jsonx::parse("\"\xff\"").has_value());
  EXPECT_EQ(jsonx::parse("[1]")->size(), 1u);
}

TEST(Json, NestingPastTheLimitIsRefusedBeforeAnythingIsBuilt) {
  const auto nested = [](int depth, const char* open, const char* close) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
  };
  EXPECT_TRUE(jsonx::parse(nested(jsonx::MAX_NESTING, "[", "]")).has_value());
  EXPECT_TRUE(jsonx::parse_ordered(nested(jsonx::MAX_NESTING, "[", "]")).has_value());
  for (const std::string& deep : {nested(jsonx::MAX_NESTING + 1, "[", "]"), nested(100000, "[", "]"),
                                  "{\"a\":" + nested(60000, "[", "]") + "}"}) {
    EXPECT_FALSE(jsonx::parse(deep).has_value());
    EXPECT_FALSE(jsonx::parse_ordered(deep).has_value());
  }
  // Brackets inside strings are text, escaped quotes included.
  EXPECT_TRUE(jsonx::parse("[\"" + std::string(1000, '[') + "\\\"\"]").has_value());
}

}  // namespace

// Counts read back from a stored file may be any number the file holds.
TEST(Json, WholeNumbersAreHeldToTheRangeOfLongLong) {
  constexpr long long highest = std::numeric_limits<long long>::max();
  constexpr long long lowest = std::numeric_limits<long long>::min();
  const struct {
    const char* text;
    long long expected;
  } cases[] = {
      {"7", 7},
      {"-3", -3},
      {"2.9", 2},
      {"-2.9", -2},
      {"9223372036854775807", highest},
      {"18446744073709551615", highest},  // unsigned past long long
      {"22222222222222222223", highest},  // past every integer: a float
      {"-1e300", lowest},
      {"1e300", highest},
      {"\"5\"", 0},
      {"null", 0},
      {"[1]", 0},
  };
  for (const auto& c : cases) {
    const auto value = jsonx::parse(c.text);
    ASSERT_TRUE(value) << c.text;
    EXPECT_EQ(jsonx::whole_number_or_zero(*value), c.expected) << c.text;
  }
}
