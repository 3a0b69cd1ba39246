#include "common/json.h"

#include <gtest/gtest.h>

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

}  // namespace
