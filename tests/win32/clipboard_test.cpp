// What the clipboard writers leave on the real clipboard, read back by
// another process, byte for byte as WeChat would read it.
#include <gtest/gtest.h>

#include "desktop_programs.h"
#include "vexel/utils/clipboard.h"
#include "vexel/utils/clipboard_formats.h"

namespace {

using win32_test::read_file;

class Clipboard : public ::testing::Test {
 protected:
  win32_test::TempFolder folder;

  // The bytes of `format` as another process reads them; absent when the
  // format is not there.
  std::optional<std::string> read_back(const std::string& format) {
    const auto out = folder.path() / "clipboard.bin";
    std::filesystem::remove(out);
    if (win32_test::run_helper({"clipboard-read", format, out.string()}, folder.path() / "helper.out") != 0) {
      return std::nullopt;
    }
    return read_file(out);
  }
  static std::string text(const platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
};

TEST_F(Clipboard, UnicodeTextReachesAnotherProcess) {
  const std::string message = "你好, kesu \xF0\x9F\x98\x80 line\r\nnext";
  ASSERT_TRUE(vexel::set_text_to_clipboard(message));
  const auto read = read_back("CF_UNICODETEXT");
  ASSERT_TRUE(read);
  // The system may round the block up; the text ends at its zero character.
  const std::string expected = text(vexel::unicode_text_block(message));
  EXPECT_EQ(read->substr(0, expected.size()), expected);
}

TEST_F(Clipboard, FileListReachesAnotherProcessWithAbsolutePaths) {
  const auto file = folder.path() / "报告.txt";
  std::ofstream(file) << "x";
  ASSERT_TRUE(vexel::set_files_to_clipboard(file.string()));
  const auto read = read_back("CF_HDROP");
  ASSERT_TRUE(read);
  const std::string expected = text(vexel::dropfiles_block({vexel::absolute_normalised_path(file.string())}));
  EXPECT_EQ(read->substr(0, expected.size()), expected);
}

TEST_F(Clipboard, HtmlAndItsPlainTextArriveTogether) {
  const std::string html = "<p>第一段</p><p><b>粗体</b> &amp; more</p>";
  ASSERT_TRUE(vexel::copy_html_to_clipboard(html));
  const auto read = read_back(std::string(vexel::HTML_CLIPBOARD_FORMAT));
  ASSERT_TRUE(read);
  const std::string expected = text(vexel::html_clipboard_data(html));
  EXPECT_EQ(read->substr(0, expected.size()), expected);
  const auto plain = read_back("CF_UNICODETEXT");
  ASSERT_TRUE(plain);
  const std::string expected_plain = text(vexel::unicode_text_block(vexel::html_to_plain_text(html)));
  EXPECT_EQ(plain->substr(0, expected_plain.size()), expected_plain);
}

}  // namespace
