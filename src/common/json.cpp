#include "common/json.h"

#include <limits>

namespace jsonx {

namespace {
constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
}

std::string dump(const json& value) { return value.dump(-1, ' ', false, kReplace); }

std::string dump(const ordered_json& value) { return value.dump(-1, ' ', false, kReplace); }

std::string dump_indented(const ordered_json& value, int indent) {
  return value.dump(indent, ' ', false, kReplace);
}

bool nests_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::optional<json> parse(std::string_view text) {
  if (nests_deeper_than(text, MAX_NESTING)) return std::nullopt;
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<ordered_json> parse_ordered(std::string_view text) {
  if (nests_deeper_than(text, MAX_NESTING)) return std::nullopt;
  ordered_json value = ordered_json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

long long whole_number_or_zero(const json& value) {
  constexpr auto lowest = std::numeric_limits<long long>::min();
  constexpr auto highest = std::numeric_limits<long long>::max();
  if (value.is_number_unsigned()) {
    const auto number = value.get<unsigned long long>();
    return number > static_cast<unsigned long long>(highest) ? highest : static_cast<long long>(number);
  }
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // 2^63 is exact as a double; anything at or past it does not fit.
    if (number >= 9223372036854775808.0) return highest;
    if (number <= -9223372036854775808.0) return lowest;
    return static_cast<long long>(number);
  }
  return 0;
}

}  // namespace jsonx
