#include "platform/uia_keys.h"

#include <cctype>
#include <charconv>
#include <optional>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/uia_input.h"

namespace uia {
namespace {

namespace vk = platform::vk;

struct KeyName {
  const char* name;
  std::uint8_t key;
  bool modifier;
};

constexpr KeyName kKeyNames[] = {
    {"ctrl", vk::kControl, true},   {"control", vk::kControl, true}, {"shift", vk::kShift, true},
    {"alt", vk::kMenu, true},       {"win", vk::kLWin, true},        {"enter", vk::kReturn, false},
    {"return", vk::kReturn, false}, {"esc", vk::kEscape, false},     {"escape", vk::kEscape, false},
    {"delete", vk::kDelete, false}, {"del", vk::kDelete, false},     {"back", vk::kBack, false},
    {"backspace", vk::kBack, false}, {"tab", vk::kTab, false},       {"space", vk::kSpace, false},
    {"home", vk::kHome, false},     {"end", vk::kEnd, false},        {"pageup", vk::kPrior, false},
    {"pgup", vk::kPrior, false},    {"pagedown", vk::kNext, false},  {"pgdn", vk::kNext, false},
    {"up", vk::kUp, false},         {"down", vk::kDown, false},      {"left", vk::kLeft, false},
    {"right", vk::kRight, false},   {"insert", vk::kInsert, false},  {"ins", vk::kInsert, false},
};

const KeyName* find_key(std::string_view name) {
  const std::string lower = text::to_lower_ascii(name);
  for (const auto& key : kKeyNames) {
    if (lower == key.name) return &key;
  }
  return nullptr;
}

// F1..F12.
std::optional<std::uint8_t> function_key(std::string_view name) {
  if (name.size() < 2 || (name[0] != 'F' && name[0] != 'f')) return std::nullopt;
  int n = 0;
  auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
  if (ec != std::errc() || end != name.data() + name.size() || n < 1 || n > 12) return std::nullopt;
  return static_cast<std::uint8_t>(vk::kF1 + n - 1);
}

// A braced token: key name plus optional repeat count ("Enter 3").
struct BracedKey {
  std::uint8_t key = 0;
  bool modifier = false;
  int repeat = 1;
};

std::optional<BracedKey> parse_braced(std::string_view inside) {
  BracedKey out;
  std::string_view name = inside;
  if (auto space = inside.find(' '); space != std::string_view::npos) {
    name = inside.substr(0, space);
    std::string_view count = inside.substr(space + 1);
    auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), out.repeat);
    if (ec != std::errc() || end != count.data() + count.size() || out.repeat < 1) return std::nullopt;
  }
  if (const KeyName* key = find_key(name)) {
    out.key = key->key;
    out.modifier = key->modifier;
    return out;
  }
  if (auto f = function_key(name)) {
    out.key = *f;
    return out;
  }
  return std::nullopt;
}

// With a modifier held, a letter or digit is pressed as its key so that
// the target sees Ctrl+A rather than the character "a".
KeyStroke character_stroke(char32_t c, std::vector<std::uint8_t>& held) {
  KeyStroke stroke;
  if (!held.empty() && c < 0x80 && (std::isalnum(static_cast<int>(c)) != 0)) {
    stroke.kind = KeyStroke::Kind::VirtualKey;
    stroke.virtual_key = static_cast<std::uint8_t>(std::toupper(static_cast<int>(c)));
  } else {
    stroke.kind = KeyStroke::Kind::Character;
    stroke.character = c;
  }
  stroke.modifiers = std::move(held);
  held.clear();
  return stroke;
}

}  // namespace

std::vector<KeyStroke> parse_keys(std::string_view keys) {
  std::vector<KeyStroke> out;
  std::vector<std::uint8_t> held;
  const std::u32string cps = text::decode(keys);
  std::size_t i = 0;
  while (i < cps.size()) {
    const char32_t c = cps[i];
    if (c == U'{') {
      // "{{}" and "{}}" are the braces themselves.
      if (i + 2 < cps.size() && (cps[i + 1] == U'{' || cps[i + 1] == U'}') && cps[i + 2] == U'}') {
        out.push_back(character_stroke(cps[i + 1], held));
        i += 3;
        continue;
      }
      const std::size_t close = cps.find(U'}', i + 1);
      if (close != std::u32string::npos) {
        const std::string inside = text::encode(cps.substr(i + 1, close - i - 1));
        if (auto braced = parse_braced(inside)) {
          if (braced->modifier) {
            held.push_back(braced->key);
          } else {
            for (int r = 0; r < braced->repeat; ++r) {
              KeyStroke stroke;
              stroke.kind = KeyStroke::Kind::VirtualKey;
              stroke.virtual_key = braced->key;
              stroke.modifiers = held;
              out.push_back(std::move(stroke));
            }
            held.clear();
          }
          i = close + 1;
          continue;
        }
      }
      // Not a key name: the brace is typed as it is.
    }
    out.push_back(character_stroke(c, held));
    ++i;
  }
  // A modifier with no key after it is pressed on its own.
  for (std::uint8_t key : held) {
    KeyStroke stroke;
    stroke.kind = KeyStroke::Kind::VirtualKey;
    stroke.virtual_key = key;
    out.push_back(stroke);
  }
  return out;
}

std::string literal_keys(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '{') {
      out += "{{}";
    } else if (c == '}') {
      out += "{}}";
    } else {
      out += c;
    }
  }
  return out;
}

void type_strokes(const std::vector<KeyStroke>& strokes, double interval, platform::ProcessId target) {
  auto& desktop = platform::desktop();
  auto& clock = platform::clock();
  for (const KeyStroke& stroke : strokes) {
    require_input_may_go_to(target);
    for (std::uint8_t modifier : stroke.modifiers) desktop.key_event(modifier, false);
    if (stroke.kind == KeyStroke::Kind::VirtualKey) {
      desktop.key_event(stroke.virtual_key, false);
      desktop.key_event(stroke.virtual_key, true);
    } else {
      desktop.unicode_key_event(stroke.character, false);
      desktop.unicode_key_event(stroke.character, true);
    }
    for (auto it = stroke.modifiers.rbegin(); it != stroke.modifiers.rend(); ++it) {
      desktop.key_event(*it, true);
    }
    clock.sleep(interval);
  }
}

}  // namespace uia
