#include "vexel/utils/clipboard_formats.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace std::string_literals;

std::string as_string(const platform::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

std::uint32_t u32_at(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

TEST(DropFiles, OneShortPathMakesTheFortyByteBlock) {
  const std::string expected =
      "\x14\0\0\0"s "\0\0\0\0"s "\0\0\0\0"s "\0\0\0\0"s "\x01\0\0\0"s  // header
      "C\0:\0\\\0a\0.\0t\0x\0t\0"s                                      // name
      "\0\0"s                                                            // end of name
      "\0\0"s;                                                           // end of list
  EXPECT_EQ(as_string(vexel::dropfiles_block({"C:\\a.txt"})), expected);
  EXPECT_EQ(expected.size(), 40u);
}

TEST(DropFiles, SeveralWideNamesOneAfterAnother) {
  // "文" is one UTF-16 unit, the emoji a surrogate pair.
  const std::string block = as_string(vexel::dropfiles_block({"D:\\文.txt", "E:\\\xF0\x9F\x98\x80"}));
  ASSERT_EQ(block.size(), 20u + (8 + 1) * 2 + (5 + 1) * 2 + 2);
  EXPECT_EQ(u32_at(block, 0), 20u);
  EXPECT_EQ(u32_at(block, 16), 1u);
  EXPECT_EQ(block.substr(20, 16), "D\0:\0\\\0\x87\x65.\0t\0x\0t\0"s);
  EXPECT_EQ(block.substr(36, 2), "\0\0"s);
  EXPECT_EQ(block.substr(38, 10), "E\0:\0\\\0\x3D\xD8\x00\xDE"s);
  EXPECT_EQ(block.substr(48), "\0\0\0\0"s);
}

TEST(DropFiles, PathsAreMadeAbsoluteAndNormalised) {
  namespace fs = std::filesystem;
  const fs::path cwd = fs::current_path();
  struct Case {
    std::string given;
    fs::path expected;
  };
  const std::vector<Case> cases = {
      {"report.pdf", cwd / "report.pdf"},
      {"./docs/../docs/./a.txt", cwd / "docs" / "a.txt"},
      {"folder/", cwd / "folder"},
      {(cwd / "x" / ".." / "y.txt").string(), cwd / "y.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vexel::absolute_normalised_path(c.given), c.expected.lexically_normal().string())
        << c.given;
  }
}

TEST(UnicodeText, Utf16WithTerminatingZero) {
  EXPECT_EQ(as_string(vexel::unicode_text_block("a中\xF0\x9F\x98\x80")),
            "a\0\x2D\x4E\x3D\xD8\x00\xDE\0\0"s);
  EXPECT_EQ(as_string(vexel::unicode_text_block("")), "\0\0"s);
}

TEST(HtmlClipboard, OffsetsCountUtf8Bytes) {
  struct Case {
    std::string fragment;
    std::size_t end_html;
    std::size_t end_fragment;
  };
  const std::vector<Case> cases = {
      {"<p>abc</p>", 233, 199},
      {"<p>中文</p>", 236, 202},
      {"", 223, 189},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fragment);
    const std::string data = as_string(vexel::html_clipboard_data(c.fragment));
    char header[128];
    std::snprintf(header, sizeof header,
                  "Version:0.9\r\nStartHTML:000000101\r\nEndHTML:%09zu\r\n"
                  "StartFragment:000000187\r\nEndFragment:%09zu\r\n",
                  c.end_html, c.end_fragment);
    ASSERT_EQ(data.substr(0, 101), header);
    EXPECT_EQ(data.size(), c.end_html);
    EXPECT_EQ(data.substr(101), vexel::html_clipboard_document(c.fragment));
    EXPECT_EQ(data.substr(187, c.end_fragment - 187), "\n" + c.fragment + "\n");
    EXPECT_EQ(data.substr(c.end_fragment), "<!--EndFragment-->\n</body>\n</html>");
    EXPECT_EQ(data.substr(101, 87),
              "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"></head>\n<body>\n"
              "<!--StartFragment-->\n");
  }
}

TEST(HtmlClipboard, PlainTextAlternativeJoinsTextNodes) {
  struct Case {
    std::string html;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"<p>abc</p>", "abc"},
      {"<p>一</p>\n<p>二</p>", "一\n\n\n二"},
      {"<p>x &amp; y &#20013; &lt;z&gt;</p>", "x & y 中 <z>"},
      {"<b>x</b> <i>y</i>", "x\n \ny"},
      {"<style>p{color:red}</style><p>shown</p><script>var a;</script>", "shown"},
      {"<!-- note --><h3 style=\"x\">标题</h3>", "标题"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vexel::html_to_plain_text(c.html), c.text) << c.html;
  }
}

}  // namespace
