#pragma once
// Stand-ins for private text (chat names, message texts) in what an
// operator sends to support: each word becomes a placeholder of the same
// length in the same script, the same word always the same placeholder, so
// a name still matches itself across rows, titles and automation ids.
#include <string>
#include <string_view>

namespace vexel {

// Whitespace, punctuation and emoji stay; letters and digits are replaced.
std::string placeholder_text(std::string_view text);

}  // namespace vexel
