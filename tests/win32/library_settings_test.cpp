// The library's settings from a real Windows environment block, where the
// C runtime's narrow copy would hold the names in the ANSI code page.
#include <gtest/gtest.h>

#include "platform/program_environment.h"
#include "vexel/settings.h"

namespace {

TEST(LibrarySettings, ChineseGroupNamesAndLogPathsArriveWhole) {
  platform::set_environment_variable("WECHAT_ALLOWED_GROUPS", "测试群, 工作群");
  platform::set_environment_variable("WECHAT_LOG_FILE", "C:\\日志\\vexel.log");
  vexel::reload_settings();
  EXPECT_EQ(vexel::settings().ALLOWED_GROUPS, (std::vector<std::string>{"测试群", "工作群"}));
  EXPECT_EQ(vexel::settings().LOG_FILE, "C:\\日志\\vexel.log");
}

}  // namespace
