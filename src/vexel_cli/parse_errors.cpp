#include "vexel_cli/parse_errors.h"

#include <algorithm>

namespace vexel_cli {
namespace {

bool is_option(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// The values in the arguments: whatever is not an option (but the command
// name, the first of them), and what follows "=" in an option.
std::vector<std::string> values_of(const std::vector<std::string>& args) {
  std::vector<std::string> values;
  bool command_seen = false;
  for (const auto& arg : args) {
    if (!is_option(arg)) {
      if (command_seen) values.push_back(arg);
      command_seen = true;
    } else if (const std::size_t equals = arg.find('='); equals != std::string::npos) {
      values.push_back(arg.substr(equals + 1));
    }
  }
  values.erase(std::remove(values.begin(), values.end(), std::string()), values.end());
  // The longest first, so that a value holding another is replaced whole.
  std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return values;
}

// A character that may continue a word of the message ("on" is no value
// inside "option").
bool word_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool stands_alone(const std::string& message, std::size_t at, std::size_t size) {
  return (at == 0 || !word_character(message[at - 1])) &&
         (at + size >= message.size() || !word_character(message[at + size]));
}

std::string unexpected_arguments(const std::string& message) {
  // "The following argument(s) was/were not expected: a b c".
  const std::size_t colon = message.find(": ");
  const std::string list = colon == std::string::npos ? "" : message.substr(colon + 2);
  std::vector<std::string> options;
  int others = 0;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(' ', start);
    if (end == std::string::npos) end = list.size();
    const std::string token = list.substr(start, end - start);
    if (is_option(token)) {
      options.push_back(token.substr(0, token.find('=')));
    } else if (!token.empty()) {
      ++others;
    }
    start = end + 1;
  }
  std::string out = "unexpected argument";
  if (options.size() + others > 1) out += "s";
  std::string named;
  for (const auto& option : options) named += (named.empty() ? "" : " ") + option;
  if (!named.empty()) out += ": " + named;
  if (others > 0) out += (named.empty() ? ": " : " and ") + std::to_string(others) + " other value" + (others > 1 ? "s" : "");
  return out;
}

}  // namespace

std::string parse_error_without_values(const CLI::ParseError& error, const std::vector<std::string>& args) {
  const std::string message = error.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&error)) return unexpected_arguments(message);
  std::string out = message;
  for (const auto& value : values_of(args)) {
    for (std::size_t at = out.find(value); at != std::string::npos; at = out.find(value, at + 1)) {
      if (!stands_alone(out, at, value.size())) continue;
      out.replace(at, value.size(), "…");
    }
  }
  return out;
}

}  // namespace vexel_cli
