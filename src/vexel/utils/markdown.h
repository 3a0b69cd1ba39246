#pragma once
// Markdown for pasting into WeChat: styled HTML, and reading a Markdown file.
#include <string>
#include <string_view>

namespace vexel {

// Common Markdown with pipe tables and fenced code, rendered to HTML; bare
// <table>, <th>, <td>, <h1>, <h2> and <h3> tags get inline styles so the
// formatting survives the paste.
std::string markdown_to_html(std::string_view md_content);

// The whole file as UTF-8 text with LF line ends, without a byte-order mark. Throws std::runtime_error when the file cannot be read and
// std::invalid_argument when it is not UTF-8.
std::string read_markdown_file(const std::string& file_path);

}  // namespace vexel
