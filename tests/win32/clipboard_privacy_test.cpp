// The clipboard writers on the real clipboard, with another process in the
// way: a clipboard held for a moment (as clipboard history holds it) is
// waited for, one held longer makes the writer answer false, and what is
// placed carries the marks that keep it out of the history and the cloud
// clipboard, read back by another process.
#include <gtest/gtest.h>

#include "desktop_programs.h"
#include "platform/clock.h"
#include "vexel/utils/clipboard.h"

namespace {

namespace fs = std::filesystem;
using win32_test::read_file;

fs::path process_helper() {
  return fs::path(platform::processes().own_executable()).parent_path() / "win32_process_helper.exe";
}

// Another process holds the clipboard open for `seconds`, from the moment
// this returns.
platform::ProcessId hold_clipboard(const win32_test::TempFolder& folder, double seconds) {
  const fs::path ready = folder.path() / "held";
  fs::remove(ready);
  const auto pid = platform::processes().spawn(platform::SpawnOptions{
      {process_helper().string(), "hold-clipboard", std::to_string(seconds), ready.string()}});
  const double deadline = platform::clock().monotonic() + 30;
  while (!fs::exists(ready) && platform::clock().monotonic() < deadline) platform::clock().sleep(0.01);
  return pid;
}

TEST(ClipboardInTheWay, ABriefHoldIsWaitedForALongOneFailsTheWrite) {
  win32_test::TempFolder folder;
  auto holder = hold_clipboard(folder, 0.2);
  EXPECT_TRUE(vexel::set_text_to_clipboard("after a moment"));
  platform::processes().wait(holder, 30);

  holder = hold_clipboard(folder, 3);
  EXPECT_FALSE(vexel::set_text_to_clipboard("too long"));
  platform::processes().wait(holder, 30);
}

TEST(ClipboardInTheWay, WhatIsPastedStaysOutOfHistoryAndCloud) {
  win32_test::TempFolder folder;
  ASSERT_TRUE(vexel::set_text_to_clipboard("私密消息"));
  const auto read_back = [&](const char* format) -> std::optional<std::string> {
    const fs::path out = folder.path() / "format.bin";
    fs::remove(out);
    if (win32_test::run_helper({"clipboard-read", format, out.string()}, folder.path() / "helper.out") != 0) {
      return std::nullopt;
    }
    return read_file(out);
  };
  EXPECT_EQ(read_back(vexel::HISTORY_FORMAT).value_or("absent").substr(0, 4), std::string(4, '\0'));
  EXPECT_EQ(read_back(vexel::CLOUD_FORMAT).value_or("absent").substr(0, 4), std::string(4, '\0'));
  EXPECT_TRUE(read_back(vexel::EXCLUDE_FROM_MONITORS_FORMAT).has_value());
}

}  // namespace
