#include "vexel/core/private_text.h"

#include <cstdint>

#include "common/text.h"

namespace vexel {
namespace {

// FNV-1a: fixed across runs and builds, unlike std::hash.
std::uint64_t word_hash(std::u32string_view word) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char32_t cp : word) {
    h ^= static_cast<std::uint64_t>(cp);
    h *= 0x100000001b3ull;
  }
  return h;
}

std::uint64_t mix(std::uint64_t h, std::size_t index) {
  std::uint64_t z = h + 0x9e3779b97f4a7c15ull * (index + 1);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

bool kept(char32_t cp) {
  if (cp < 0x80) return !((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9'));
  return (cp >= 0x2000 && cp <= 0x206F) ||  // general punctuation
         (cp >= 0x3000 && cp <= 0x303F) ||  // CJK symbols and punctuation
         (cp >= 0xFF00 && cp <= 0xFF0F) || (cp >= 0xFF1A && cp <= 0xFF20) ||  // full-width punctuation
         cp >= 0x1F000;                     // emoji and pictographs
}

char32_t stand_in(char32_t cp, std::uint64_t r) {
  if (cp >= 'a' && cp <= 'z') return U'a' + static_cast<char32_t>(r % 26);
  if (cp >= 'A' && cp <= 'Z') return U'A' + static_cast<char32_t>(r % 26);
  if (cp >= '0' && cp <= '9') return U'0' + static_cast<char32_t>(r % 10);
  // CJK unified ideographs: the common block.
  if ((cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x20000 && cp <= 0x2FFFF)) {
    return 0x4E00 + static_cast<char32_t>(r % 0x5200);
  }
  if (cp >= 0xAC00 && cp <= 0xD7A3) return 0xAC00 + static_cast<char32_t>(r % 11172);  // Hangul syllables
  // Any other letter: another of its run of 32, which keeps it in its script.
  return (cp & ~char32_t{31}) + static_cast<char32_t>(r % 32);
}

}  // namespace

std::string placeholder_text(std::string_view text) {
  const std::u32string in = text::decode(text);
  std::u32string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    if (text::is_whitespace(in[i])) {
      out += in[i++];
      continue;
    }
    std::size_t end = i;
    while (end < in.size() && !text::is_whitespace(in[end])) ++end;
    const std::u32string_view word(in.data() + i, end - i);
    const std::uint64_t h = word_hash(word);
    for (std::size_t k = 0; k < word.size(); ++k) out += kept(word[k]) ? word[k] : stand_in(word[k], mix(h, k));
    i = end;
  }
  return text::encode(out);
}

}  // namespace vexel
