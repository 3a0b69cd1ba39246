#pragma once
// UTF-8 text helpers. "Characters" are code points: lengths, cuts and
// prefixes never split one. Invalid bytes count as one character each and
// are kept as they are, so no input makes these functions fail.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// Decodes UTF-8 into code points; an invalid byte becomes U+FFFD.
std::u32string decode(std::string_view s);
std::string encode(char32_t cp);
std::string encode(std::u32string_view cps);

// True when `s` is well-formed UTF-8.
bool is_valid_utf8(std::string_view s);
// Replaces every invalid byte sequence with U+FFFD.
std::string sanitize_utf8(std::string_view s);

// Unicode White_Space plus the separators U+001C..U+001F.
bool is_whitespace(char32_t cp);

// Number of code points.
std::size_t length(std::string_view s);
// The first `n` code points.
std::string cut(std::string_view s, std::size_t n);

// Surrounding whitespace removed.
std::string trim(std::string_view s);
// Split at whitespace runs, joined with single spaces (also trims).
std::string collapse(std::string_view s);
// Every whitespace character removed.
std::string compact(std::string_view s);
// Pieces between whitespace runs.
std::vector<std::string> split_whitespace(std::string_view s);

bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
bool contains(std::string_view s, std::string_view needle);

// ASCII-only case folding, for names such as log levels and folder names.
std::string to_lower_ascii(std::string_view s);
bool iequals_ascii(std::string_view a, std::string_view b);

// A whole number written in decimal digits, surrounding white space allowed
// (settings such as log sizes); absent for anything else or a value too big.
std::optional<std::size_t> parse_count(std::string_view s);

}  // namespace text
