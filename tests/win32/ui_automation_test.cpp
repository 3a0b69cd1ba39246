// UI Automation through IUIAutomation against a real window. Where the
// system has no UI Automation client class (Wine), the cases skip, so they
// run unchanged on Windows.
#include <gtest/gtest.h>

#include "desktop_programs.h"
#include "platform/uia.h"

namespace {

// The root element, or a skip when the client class is not registered.
std::optional<uia::Element> root_or_skip(std::string& why) {
  try {
    return platform::automation().root();
  } catch (const uia::Error& e) {
    why = e.what();
    return std::nullopt;
  }
}

TEST(UiAutomation, ElementFromHandleReadsAWindowOfAnotherProcess) {
  std::string why;
  if (!root_or_skip(why)) GTEST_SKIP() << "no UI Automation client here: " << why;
  win32_test::TempFolder folder;
  win32_test::Program wechat(win32_test::helper_exe(), {"wechat"}, folder.path() / "wechat.out");
  const auto windows = wechat.first_line();
  ASSERT_EQ(windows.size(), 3u);
  const uia::Element element = platform::automation().element_from_handle(windows[0]);
  EXPECT_EQ(element.name(), "微信");
  EXPECT_EQ(element.class_name(), "Qt51514QWindowIcon");
}

}  // namespace
