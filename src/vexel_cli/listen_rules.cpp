#include "vexel_cli/listen_rules.h"

#include <fstream>
#include <iterator>

#include "common/json.h"
#include "vexel_cli/command.h"

namespace vexel_cli {
namespace {

using jsonx::json;

[[noreturn]] void bad(const std::string& where, const std::string& what) {
  throw UsageError("--rules: " + where + " " + what);
}

std::string text_member(const json& rule, const char* key, const std::string& where, const std::string& fallback) {
  auto it = rule.find(key);
  if (it == rule.end() || it->is_null()) return fallback;
  if (!it->is_string()) bad(where + "." + key, "must be text");
  return it->get<std::string>();
}

std::vector<std::string> texts_member(const json& rule, const char* key, const std::string& where) {
  std::vector<std::string> out;
  auto it = rule.find(key);
  if (it == rule.end() || it->is_null()) return out;
  if (!it->is_array()) bad(where + "." + key, "must be a list of texts");
  for (const auto& v : *it) {
    if (!v.is_string()) bad(where + "." + key, "must be a list of texts");
    out.push_back(v.get<std::string>());
  }
  return out;
}

vexel::GroupForwardRule rule_from_json(const json& rule, const std::string& where) {
  if (!rule.is_object()) bad(where, "must be an object");
  vexel::GroupForwardRule::Fields f;
  f.source_group = text_member(rule, "source_group", where, "");
  f.target_type = text_member(rule, "target_type", where, f.target_type);
  f.mode = text_member(rule, "mode", where, f.mode);
  f.keywords = texts_member(rule, "keywords", where);
  f.exclude_keywords = texts_member(rule, "exclude_keywords", where);
  f.prefix_template = text_member(rule, "prefix_template", where, f.prefix_template);
  f.name = text_member(rule, "name", where, "");
  if (auto it = rule.find("require_at"); it != rule.end() && !it->is_null()) {
    if (!it->is_boolean()) bad(where + ".require_at", "must be true or false");
    f.require_at = it->get<bool>();
  }
  if (auto it = rule.find("targets"); it != rule.end() && !it->is_null()) {
    if (!it->is_array()) bad(where + ".targets", "must be a list");
    for (const auto& target : *it) {
      if (target.is_string()) {
        f.targets.emplace_back(target.get<std::string>());
      } else if (target.is_object()) {
        const std::string at = where + ".targets";
        f.targets.emplace_back(vexel::ForwardTarget(text_member(target, "name", at, ""),
                                                    text_member(target, "target_type", at, f.target_type)));
      } else {
        bad(where + ".targets", "must hold names or {\"name\", \"target_type\"} objects");
      }
    }
  }
  if (f.source_group.empty()) bad(where + ".source_group", "is required");
  return vexel::GroupForwardRule(std::move(f));
}

}  // namespace

std::vector<vexel::GroupForwardRule> read_forward_rules(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError("--rules: cannot read " + path);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const auto document = jsonx::parse(bytes);
  if (!document || !document->is_array()) throw UsageError("--rules: " + path + " is not a JSON list of rules");
  std::vector<vexel::GroupForwardRule> rules;
  for (std::size_t i = 0; i < document->size(); ++i) {
    const std::string where = "rule " + std::to_string(i + 1);
    try {
      rules.push_back(rule_from_json((*document)[i], where));
    } catch (const UsageError&) {
      throw;
    } catch (const std::exception& e) {
      throw UsageError("--rules: " + where + ": " + e.what());
    }
  }
  return rules;
}

}  // namespace vexel_cli
