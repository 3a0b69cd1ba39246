#include "vexel/core/errors.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

template <class Family>
bool caught_as(const std::function<void()>& raise) {
  try {
    raise();
  } catch (const Family&) {
    return true;
  } catch (...) {
  }
  return false;
}

TEST(ErrorFamily, TypeNamesAndFamilies) {
  struct Case {
    std::string kind;
    std::function<void()> raise;
    bool is_uia;
    bool is_control_not_found;
  };
  const std::vector<Case> cases = {
      {"WeChatError", [] { throw vexel::WeChatError("m"); }, false, false},
      {"WeChatNotFoundError", [] { throw vexel::WeChatNotFoundError("m"); }, false, false},
      {"WeChatNotConnectedError", [] { throw vexel::WeChatNotConnectedError("m"); }, false,
       false},
      {"UIAError", [] { throw vexel::UIAError("m"); }, true, false},
      {"ControlNotFoundError", [] { throw vexel::ControlNotFoundError("m"); }, true, true},
      {"TargetNotFoundError", [] { throw vexel::TargetNotFoundError("m"); }, true, true},
      {"RegistryError", [] { throw vexel::RegistryError("m"); }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    try {
      c.raise();
    } catch (const std::exception& e) {
      EXPECT_EQ(errors::kind_name(e), c.kind);
      EXPECT_STREQ(e.what(), "m");
    }
    EXPECT_TRUE(caught_as<vexel::WeChatError>(c.raise));
    EXPECT_TRUE(caught_as<std::runtime_error>(c.raise));
    EXPECT_EQ(caught_as<vexel::UIAError>(c.raise), c.is_uia);
    EXPECT_EQ(caught_as<vexel::ControlNotFoundError>(c.raise), c.is_control_not_found);
    EXPECT_EQ(caught_as<vexel::TargetNotFoundError>(c.raise), c.kind == "TargetNotFoundError");
  }
}

TEST(ErrorFamily, InvalidArgumentsStayOutsideTheFamily) {
  auto raise = [] { throw std::invalid_argument("目标不能为空"); };
  EXPECT_FALSE(caught_as<vexel::WeChatError>(raise));
  EXPECT_EQ(errors::kind_name(std::invalid_argument("x")), "ValueError");
}

}  // namespace
