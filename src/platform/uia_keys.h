#pragma once
// Key sequences typed into elements.
//
// Braces name keys: "{Enter}", "{Esc}", "{Delete}", "{Tab}", "{Back}",
// "{Home}", "{End}", "{Up}", "{F5}", ... A braced modifier ("{Ctrl}",
// "{Shift}", "{Alt}", "{Win}") is held for the next key, so "{Ctrl}a" is
// Ctrl+A and "{Ctrl}{Enter}" is Ctrl+Enter. "{Enter 3}" repeats a key.
// Every other character, including a brace that does not open a known key
// name, is typed as the Unicode character it is, so names and search words
// pass unchanged. `literal_keys` makes any text type exactly as written.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop_types.h"

namespace uia {

struct KeyStroke {
  enum class Kind { VirtualKey, Character };
  Kind kind = Kind::Character;
  std::uint8_t virtual_key = 0;  // for VirtualKey
  char32_t character = 0;        // for Character
  // Virtual keys held down around this stroke, in press order.
  std::vector<std::uint8_t> modifiers;

  bool operator==(const KeyStroke&) const = default;
};

std::vector<KeyStroke> parse_keys(std::string_view keys);

// `text` written so that parse_keys types every character of it literally.
std::string literal_keys(std::string_view text);

// Presses the strokes through the installed desktop's raw keyboard,
// waiting `interval` seconds after each on the platform clock. The strokes
// are meant for process `target`: each is checked as it goes out (see
// uia_input.h), so a foreground lost halfway stops the typing there.
void type_strokes(const std::vector<KeyStroke>& strokes, double interval, platform::ProcessId target);

}  // namespace uia
