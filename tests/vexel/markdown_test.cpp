/*
 * Checks the conversion of Markdown to HTML by looking for exact fragments in the output, and the
 * reading of a Markdown file through files in a temporary folder. The style constants are spliced
 * into the expected tags, so any drift in the converter's inline styles shows up as a missing
 * fragment. One reading test passes its text on to the converter, which ties the two halves
 * together.
 */
#include "vexel/utils/markdown.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

const std::string kTableStyle = "border-collapse: collapse; width: 100%; margin: 10px 0;";
const std::string kThStyle =
    "border: 1px solid #ddd; padding: 8px; background-color: #f5f5f5; text-align: left;";
const std::string kTdStyle = "border: 1px solid #ddd; padding: 8px;";

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST(MarkdownToHtml, TablesGetStyledTags) {
  const std::string html = vexel::markdown_to_html(
      "| 姓名 | 城市 |\n|------|------|\n| 张三 | 上海 |\n| 李四 | 北京 |\n");
  EXPECT_TRUE(contains(html, "<table style=\"" + kTableStyle + "\">")) << html;
  EXPECT_TRUE(contains(html, "<th style=\"" + kThStyle + "\">姓名</th>")) << html;
  EXPECT_TRUE(contains(html, "<td style=\"" + kTdStyle + "\">北京</td>")) << html;
  EXPECT_TRUE(contains(html, "<thead>")) << html;
  // A bare tag would mean that an element slipped past the styling. The closing bracket is part of
  // the needle, so <thead> does not trip the check for <th>.
  for (const char* bare : {"<table>", "<th>", "<td>"}) EXPECT_FALSE(contains(html, bare)) << html;
}

TEST(MarkdownToHtml, CellsThatAlreadyCarryAttributesAreLeftAsTheyAre) {
  // The colon in the first column makes its cells carry an align attribute, and such cells get no
  // style; the second column has none and is styled.
  const std::string html = vexel::markdown_to_html("| a | b |\n|:--|---|\n| 1 | 2 |\n");
  EXPECT_TRUE(contains(html, "<th align=\"left\">a</th>")) << html;
  EXPECT_TRUE(contains(html, "<th style=\"" + kThStyle + "\">b</th>")) << html;
}

TEST(MarkdownToHtml, HeadingsOneToThreeStyledFourPlain) {
  const std::string html = vexel::markdown_to_html("# 一\n## 二\n### 三\n#### 四\n");
  EXPECT_TRUE(contains(html,
                       "<h1 style=\"font-size: 20px; font-weight: bold; margin: 15px 0 10px "
                       "0;\">一</h1>"))
      << html;
  EXPECT_TRUE(contains(html,
                       "<h2 style=\"font-size: 16px; font-weight: bold; margin: 12px 0 8px "
                       "0;\">二</h2>"))
      << html;
  EXPECT_TRUE(contains(html,
                       "<h3 style=\"font-size: 14px; font-weight: bold; margin: 10px 0 6px "
                       "0;\">三</h3>"))
      << html;
  EXPECT_TRUE(contains(html, "<h4>四</h4>")) << html;
}

TEST(MarkdownToHtml, FencedCodeIsEscapedNotStyled) {
  const std::string html = vexel::markdown_to_html("```\n<table>\n| a |\n```\n");
  EXPECT_TRUE(contains(html, "<pre><code>&lt;table&gt;\n| a |\n</code></pre>")) << html;
  EXPECT_FALSE(contains(html, "style=")) << html;
}

TEST(ReadMarkdownFile, LineEndsBecomeLfAndAByteOrderMarkIsDropped) {
  vexel_test::TempDir dir;
  // The input mixes CRLF, a lone CR and LF, each of which must become one LF, so the final LF and
  // CRLF give two. A byte order mark left in front of the # would stop it from opening a heading.
  vexel_test::write_bytes(dir.path() / "公告.md", "\xEF\xBB\xBF# 标题\r\n第一行\r第二行\n\r\n");
  const std::string content = vexel::read_markdown_file(dir.file("公告.md"));
  EXPECT_EQ(content, "# 标题\n第一行\n第二行\n\n");
  EXPECT_TRUE(contains(vexel::markdown_to_html(content), "<h1 style=")) << "the first heading stays a heading";
}

TEST(ReadMarkdownFile, FailuresReachTheCaller) {
  vexel_test::TempDir dir;
  EXPECT_THROW(vexel::read_markdown_file(dir.file("missing.md")), std::runtime_error);
  EXPECT_THROW(vexel::read_markdown_file(dir.path().string()), std::runtime_error);
  // In UTF-8 the byte E9 opens a three-byte sequence, and the line feed after it cannot continue
  // one.
  vexel_test::write_bytes(dir.path() / "latin1.md", "caf\xE9\n");
  EXPECT_THROW(vexel::read_markdown_file(dir.file("latin1.md")), std::invalid_argument);
}

}  // namespace
