#include "common/json.h"

namespace jsonx {

namespace {
constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
}

std::string dump(const json& value) { return value.dump(-1, ' ', false, kReplace); }

std::string dump(const ordered_json& value) { return value.dump(-1, ' ', false, kReplace); }

std::string dump_indented(const ordered_json& value, int indent) {
  return value.dump(indent, ' ', false, kReplace);
}

std::optional<json> parse(std::string_view text) {
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<ordered_json> parse_ordered(std::string_view text) {
  ordered_json value = ordered_json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace jsonx
