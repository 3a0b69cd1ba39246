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
  EXPECT_EQ(clipboard().formats().size(), 2u) << "nothing of the earlier contents stays";
}

}  // namespace
