// The clipboard writers over the simulated desktop's clipboard: what other
// programs find there afterwards, and what a failure leaves behind.
#include "vexel/utils/clipboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "support/sim_scene.h"
#include "temp_dir.h"
#include "vexel/utils/clipboard_formats.h"

namespace {

namespace fs = std::filesystem;
using platform::clipboard_format::kHDrop;
using platform::clipboard_format::kUnicodeText;

// Runs the test inside a folder of its own, so relative paths mean
// something, and returns to the previous folder afterwards.
class InFolder {
 public:
  InFolder() : previous_(fs::current_path()) { fs::current_path(dir_.path()); }
  ~InFolder() { fs::current_path(previous_); }
  const vexel_test::TempDir& dir() const { return dir_; }

 private:
  vexel_test::TempDir dir_;
  fs::path previous_;
};

class ClipboardWriters : public ::testing::Test {
 protected:
  sim::Clipboard& clipboard() { return scene.desktop().clipboard(); }
  // What another program left there before the writer ran.
  void put_earlier_contents() { clipboard().put_text("earlier"); }

  sim::TestScene scene;
};

TEST_F(ClipboardWriters, TextIsOfferedAsUnicodeTextAlone) {
  put_earlier_contents();
  clipboard().put(kHDrop, vexel::dropfiles_block({"C:\\old.txt"}));
  ASSERT_TRUE(vexel::set_text_to_clipboard("你好, WeChat"));
  EXPECT_EQ(clipboard().text(), "你好, WeChat");
  EXPECT_FALSE(clipboard().has(kHDrop)) << "earlier formats are emptied";
  EXPECT_FALSE(clipboard().is_open());
}

TEST_F(ClipboardWriters, HeldClipboardFailsEveryWriterAndKeepsItsContents) {
  InFolder folder;
  vexel_test::write_bytes(folder.dir().path() / "a.txt", "x");
  put_earlier_contents();
  clipboard().held_by_other = true;
  EXPECT_FALSE(vexel::set_text_to_clipboard("new"));
  EXPECT_FALSE(vexel::set_files_to_clipboard("a.txt"));
  EXPECT_FALSE(vexel::copy_html_to_clipboard("<p>new</p>"));
  clipboard().held_by_other = false;
  EXPECT_EQ(clipboard().text(), "earlier");
  EXPECT_FALSE(clipboard().is_open());
}

TEST_F(ClipboardWriters, FilesGoAsOneListOfAbsolutePaths) {
  InFolder folder;
  const fs::path base = fs::current_path();
  fs::create_directories(base / "docs");
  vexel_test::write_bytes(base / "docs" / "报告.pdf", "%PDF");
  vexel_test::write_bytes(base / "b.txt", "b");

  ASSERT_TRUE(vexel::set_files_to_clipboard(std::vector<std::string>{"docs/./报告.pdf", "docs", "b.txt"}));
  const auto block = clipboard().formats().at(kHDrop);
  EXPECT_EQ(block, vexel::dropfiles_block({(base / "docs" / "报告.pdf").string(), (base / "docs").string(),
                                           (base / "b.txt").string()}));
  EXPECT_FALSE(clipboard().is_open());
}

TEST_F(ClipboardWriters, MissingFileIsReportedBeforeTheClipboardIsTouched) {
  InFolder folder;
  vexel_test::write_bytes(folder.dir().path() / "here.txt", "x");
  put_earlier_contents();
  try {
    vexel::set_files_to_clipboard(std::vector<std::string>{"here.txt", "./gone.txt"});
    FAIL() << "a missing file must raise";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "File not found: ./gone.txt");
  }
  EXPECT_EQ(clipboard().text(), "earlier");
  EXPECT_FALSE(clipboard().has(kHDrop));
  EXPECT_FALSE(clipboard().is_open());
}

TEST_F(ClipboardWriters, EmptyFileListAnswersFalseAndLeavesTheClipboard) {
  put_earlier_contents();
  EXPECT_FALSE(vexel::set_files_to_clipboard(std::vector<std::string>{}));
  EXPECT_EQ(clipboard().text(), "earlier");
}

TEST_F(ClipboardWriters, HtmlComesWithItsPlainTextInOneOpening) {
  put_earlier_contents();
  const std::string html = "<p>群公告</p>\n<table><tr><td>a &amp; b</td></tr></table>";
  ASSERT_TRUE(vexel::copy_html_to_clipboard(html));
  const auto html_format = clipboard().registered("HTML Format");
  ASSERT_TRUE(html_format.has_value());
  EXPECT_EQ(clipboard().formats().at(*html_format), vexel::html_clipboard_data(html));
  EXPECT_EQ(clipboard().text(), vexel::html_to_plain_text(html));
  // The two formats and the three marks that keep it private.
  EXPECT_EQ(clipboard().formats().size(), 5u) << "nothing of the earlier contents stays";
}

TEST_F(ClipboardWriters, EveryWriterKeepsWhatItPlacesOutOfHistoryAndCloud) {
  InFolder folder;
  vexel_test::write_bytes(folder.dir().path() / "a.txt", "x");
  const std::pair<const char*, std::function<bool()>> writers[] = {
      {"text", [] { return vexel::set_text_to_clipboard("私密"); }},
      {"files", [] { return vexel::set_files_to_clipboard("a.txt"); }},
      {"html", [] { return vexel::copy_html_to_clipboard("<p>私密</p>"); }},
  };
  for (const auto& [what, write] : writers) {
    SCOPED_TRACE(what);
    clipboard() = sim::Clipboard();
    ASSERT_TRUE(write());
    const auto mark = [&](const char* name) -> std::optional<platform::Bytes> {
      const auto format = clipboard().registered(name);
      if (!format || !clipboard().has(*format)) return std::nullopt;
      return clipboard().formats().at(*format);
    };
    EXPECT_EQ(mark(vexel::HISTORY_FORMAT), (platform::Bytes{0, 0, 0, 0}));
    EXPECT_EQ(mark(vexel::CLOUD_FORMAT), (platform::Bytes{0, 0, 0, 0}));
    EXPECT_TRUE(mark(vexel::EXCLUDE_FROM_MONITORS_FORMAT).has_value());
  }
}

TEST_F(ClipboardWriters, AClipboardHeldBrieflyIsWaitedForButNotForLong) {
  struct Case {
    double held_for;
    bool written;
  };
  // The retries span CLIPBOARD_OPEN_ATTEMPTS - 1 pauses: 0.45 s.
  const Case cases[] = {{0.12, true}, {0.4, true}, {0.6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held_for);
    put_earlier_contents();
    clipboard().held_by_other = true;
    scene.desktop().after(c.held_for, [this] { clipboard().held_by_other = false; });
    EXPECT_EQ(vexel::set_text_to_clipboard("new"), c.written);
    EXPECT_EQ(clipboard().text(), c.written ? "new" : "earlier");
    EXPECT_FALSE(clipboard().is_open());
    scene.clock().advance(1);
  }
}

}  // namespace
