#include "vexel/utils/markdown.h"

#include <md4c-html.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "common/text.h"
#include "vexel/settings.h"

namespace vexel {

namespace {

// Applied in this order; tags that already carry attributes are left alone.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kStyledTags{{
    {"<table>", "border-collapse: collapse; width: 100%; margin: 10px 0;"},
    {"<th>", "border: 1px solid #ddd; padding: 8px; background-color: #f5f5f5; text-align: left;"},
    {"<td>", "border: 1px solid #ddd; padding: 8px;"},
    {"<h1>", "font-size: 20px; font-weight: bold; margin: 15px 0 10px 0;"},
    {"<h2>", "font-size: 16px; font-weight: bold; margin: 12px 0 8px 0;"},
    {"<h3>", "font-size: 14px; font-weight: bold; margin: 10px 0 6px 0;"},
}};

void replace_all(std::string& html, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = html.find(from, pos)) != std::string::npos) {
    html.replace(pos, from.size(), to);
    pos += to.size();
  }
}

void append_output(const MD_CHAR* data, MD_SIZE size, void* userdata) {
  static_cast<std::string*>(userdata)->append(data, size);
}

}  // namespace

std::string markdown_to_html(std::string_view md_content) {
  std::string html;
  // Fenced code is part of the common syntax; tables are the one extension.
  if (md_html(md_content.data(), static_cast<MD_SIZE>(md_content.size()), append_output, &html,
              MD_FLAG_TABLES, 0) != 0) {
    throw std::runtime_error("Markdown 转换失败");
  }
  for (const auto& [tag, style] : kStyledTags) {
    std::string styled(tag.substr(0, tag.size() - 1));
    styled += " style=\"";
    styled += style;
    styled += "\">";
    replace_all(html, tag, styled);
  }
  return html;
}

std::string read_markdown_file(const std::string& file_path) {
  const std::filesystem::path path = path_from_utf8(file_path);
  std::error_code ignored;
  // A folder opens like a file here but reads as nothing.
  if (std::filesystem::is_directory(path, ignored)) {
    throw std::runtime_error("无法打开文件: " + file_path);
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("无法打开文件: " + file_path);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("读取文件失败: " + file_path);
  if (!text::is_valid_utf8(bytes)) {
    throw std::invalid_argument("文件不是有效的 UTF-8 文本: " + file_path);
  }
  // A byte-order mark is no text: left in, it would make the first heading
  // a paragraph.
  const std::size_t start = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  std::string content;
  content.reserve(bytes.size());
  for (std::size_t i = start; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      content += '\n';
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      content += bytes[i];
    }
  }
  return content;
}

}  // namespace vexel
