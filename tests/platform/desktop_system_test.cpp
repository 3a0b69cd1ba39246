// The clipboard, the registry, process memory and the screen-reader flag
// of the simulated desktop, used through the desktop interface.
#include <gtest/gtest.h>

#include "platform/desktop.h"
#include "platform/platform.h"
#include "support/sim_scene.h"

namespace {

using platform::Bytes;
namespace cf = platform::clipboard_format;

// Exercises the system services of the simulated desktop that have no window: clipboard, registry,
// screen-reader flag and process memory. The tests act through the platform interface and use the
// scene behind it to prepare a state or to confirm that a change arrived. Much of the checking is
// of refusals: a closed clipboard, a denied key, a freed block.
TEST(Clipboard, FormatsSideBySide) {
  sim::TestScene scene;
  auto& desktop = platform::desktop();
  const unsigned html = desktop.register_clipboard_format("HTML Format");
  // Windows numbers registered formats from 0xC000 up, clear of the predefined ones such as
  // Unicode text.
  EXPECT_GE(html, 0xC000u);
  EXPECT_EQ(desktop.register_clipboard_format("HTML Format"), html);
  EXPECT_NE(desktop.register_clipboard_format("Other"), html);

  const Bytes html_data{'<', 'p', '>'};
  {
    // The session holds the clipboard open for this block only; the checks after it rely on its
    // having closed.
    platform::ClipboardSession session(desktop);
    ASSERT_TRUE(session.is_open());
    // Emptied once, before both writes: emptying between them would drop the HTML data.
    EXPECT_TRUE(desktop.empty_clipboard());
    EXPECT_TRUE(desktop.set_clipboard_data(html, html_data));
    EXPECT_TRUE(desktop.set_clipboard_data(cf::kUnicodeText, platform::unicode_text_bytes("群公告 😀")));
    EXPECT_EQ(desktop.clipboard_data(html), html_data);
  }
  EXPECT_FALSE(scene.desktop().clipboard().is_open()) << "the session closes it";
  EXPECT_TRUE(desktop.is_clipboard_format_available(html));
  EXPECT_TRUE(desktop.is_clipboard_format_available(cf::kUnicodeText));
  EXPECT_FALSE(desktop.is_clipboard_format_available(cf::kHDrop));
  EXPECT_EQ(scene.desktop().clipboard().text(), "群公告 😀");

  // Emptying drops every format; writing needs the clipboard open.
  EXPECT_FALSE(desktop.set_clipboard_data(cf::kUnicodeText, platform::unicode_text_bytes("x")));
  EXPECT_EQ(desktop.clipboard_data(html), std::nullopt) << "reading needs it open too";
  ASSERT_TRUE(desktop.open_clipboard());
  EXPECT_FALSE(desktop.open_clipboard()) << "already open";
  desktop.empty_clipboard();
  EXPECT_EQ(desktop.clipboard_data(html), std::nullopt);
  EXPECT_TRUE(desktop.close_clipboard());
}

TEST(Clipboard, HeldByAnotherProgramCannotBeOpened) {
  sim::TestScene scene;
  scene.desktop().clipboard().put_text("theirs");
  // The session then fails to open, and emptying is refused too, so the other program's text
  // survives.
  scene.desktop().clipboard().held_by_other = true;
  platform::ClipboardSession session(platform::desktop());
  EXPECT_FALSE(session.is_open());
  EXPECT_FALSE(platform::desktop().empty_clipboard());
  EXPECT_EQ(scene.desktop().clipboard().text(), "theirs");
}

TEST(Clipboard, UnicodeTextBytesRoundTrip) {
  const Bytes ab = platform::unicode_text_bytes("ab");
  // UTF-16 with the low byte first, closed by a two-byte zero: three units, six bytes.
  EXPECT_EQ(ab, (Bytes{'a', 0, 'b', 0, 0, 0}));
  for (std::string text : {"", "Tom", "测试群", "😀 emoji", "line\r\nbreak"}) {
    EXPECT_EQ(platform::text_from_unicode_bytes(platform::unicode_text_bytes(text)), text);
  }
  // The emoji takes two units of two bytes, and the zero two more bytes: 4 + 2 = 6.
  EXPECT_EQ(platform::unicode_text_bytes("😀").size(), 6u) << "a surrogate pair and the zero";
}

TEST(Registry, OpenReadAndWriteUserKeys) {
  sim::DesktopScenario scenario;
  // Giving the value a state is what puts it in the simulated registry; the key is only opened
  // below, never created.
  scenario.narrator_running_state = 0u;
  sim::TestScene scene(scenario);
  auto& desktop = platform::desktop();

  auto key = desktop.open_user_key("Software\\Microsoft\\Narrator\\NoRoam", true);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->query_value("RunningState"), platform::RegistryValue(std::uint32_t{0}));
  EXPECT_EQ(key->query_value("Missing"), std::nullopt);
  key->set_dword("RunningState", 1);
  // Read from the registry itself and not through the handle, to show that the write went through.
  EXPECT_EQ(scene.desktop().registry().get(sim::kNarratorKey, "RunningState"),
            platform::RegistryValue(std::uint32_t{1}));

  auto read_only = desktop.open_user_key(sim::kNarratorKey, false);
  try {
    // Opening for reading succeeds; it is the write that is refused, and as a denied access.
    read_only->set_dword("RunningState", 2);
    FAIL();
  } catch (const platform::RegistryAccessError& e) {
    EXPECT_TRUE(e.access_denied());
  }
  try {
    desktop.open_user_key("SOFTWARE\\Nowhere", true);
    FAIL();
  } catch (const platform::RegistryAccessError& e) {
    EXPECT_FALSE(e.access_denied()) << "a missing key is not created";
    EXPECT_FALSE(scene.desktop().registry().has_key("SOFTWARE\\Nowhere"));
  }
  // The key still exists, so this failure must report denied access, unlike the missing key above.
  scene.desktop().registry().deny(sim::kNarratorKey);
  try {
    desktop.open_user_key(sim::kNarratorKey, true);
    FAIL();
  } catch (const platform::RegistryAccessError& e) {
    EXPECT_TRUE(e.access_denied());
  }
}

TEST(ScreenReaderFlag, ReadAndSwitch) {
  sim::DesktopScenario scenario;
  scenario.screen_reader = false;
  sim::TestScene scene(scenario);
  EXPECT_FALSE(platform::desktop().screen_reader_flag());
  EXPECT_TRUE(platform::desktop().set_screen_reader_flag(true));
  EXPECT_TRUE(platform::desktop().screen_reader_flag());
  // One switch counts as one write; reading the flag adds none.
  EXPECT_EQ(scene.desktop().screen_reader_writes, 1);
}

TEST(ProcessMemory, AllocateReadAndFree) {
  sim::TestScene scene;
  auto& table = scene.desktop().process_table();
  const platform::ProcessId pid = table.start("C:\\Apps\\host.exe");
  EXPECT_EQ(platform::desktop().process_image_path(pid), "C:\\Apps\\host.exe");
  // No process was started under this number, so the path is empty.
  EXPECT_EQ(platform::desktop().process_image_path(4242), "");

  auto memory = platform::desktop().open_process_memory(pid);
  ASSERT_TRUE(memory);
  const std::uint64_t address = memory->allocate(64);
  ASSERT_NE(address, 0u);
  // Writes from the process's side, as the program itself would fill the block.
  table.write(pid, address + 8, Bytes{1, 2, 3});
  EXPECT_EQ(memory->read(address + 8, 3), (Bytes{1, 2, 3}));
  // Bytes 60 to 67 are asked for, but the block ends after byte 63. The read gives nothing at all,
  // not the four bytes that exist.
  EXPECT_EQ(memory->read(address + 60, 8), std::nullopt) << "a short read is a failure";
  EXPECT_EQ(memory->read(0, 4), std::nullopt);
  EXPECT_TRUE(memory->free(address));
  EXPECT_EQ(memory->read(address, 4), std::nullopt);

  // A process that refuses and one that does not exist look the same to the caller: both give
  // null.
  table.find(pid)->refuses_open = true;
  EXPECT_EQ(platform::desktop().open_process_memory(pid), nullptr);
  EXPECT_EQ(platform::desktop().open_process_memory(4242), nullptr);
}

}  // namespace
