#include "vexel/features/messaging/forward_rules.h"

#include <stdexcept>

#include "common/text.h"
#include "vexel/utils/logger.h"

namespace vexel {

namespace {

const Logger& logger() { return get_logger("vexel.features.messaging.forward_rules"); }

bool is_target_type(const std::string& type) { return type == TARGET_GROUP || type == TARGET_CONTACT; }

bool any_occurs(const std::vector<std::string>& words, const std::string& text) {
  for (const auto& word : words)
    if (!word.empty() && text.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

ForwardTarget::ForwardTarget(std::string name_, std::string target_type_)
    : name(std::move(name_)), target_type(std::move(target_type_)) {
  if (!is_target_type(target_type)) throw std::invalid_argument("不支持的目标类型: " + target_type);
}

bool ForwardPayload::is_empty() const { return text::trim(rendered_text).empty(); }

GroupForwardRule::GroupForwardRule(Fields fields) : fields_(std::move(fields)) {
  const auto& mode = fields_.mode;
  if (mode != "all" && mode != "keyword" && mode != "mention" && mode != "custom")
    throw std::invalid_argument("不支持的规则模式: " + mode);
  if (!is_target_type(fields_.target_type))
    throw std::invalid_argument("不支持的默认目标类型: " + fields_.target_type);
  if (fields_.targets.empty()) throw std::invalid_argument("转发规则至少需要一个目标");
  if (mode == "keyword" && fields_.keywords.empty())
    throw std::invalid_argument("keyword 模式需要提供 keywords");
  if (mode == "custom" && !fields_.predicate)
    throw std::invalid_argument("custom 模式需要提供 predicate");
  // A template that cannot be rendered would fail every message it matches.
  if (!fields_.transform) _render_prefix_template(fields_.prefix_template, fields_.source_group);
}

const std::string& GroupForwardRule::rule_name() const {
  return fields_.name.empty() ? fields_.source_group : fields_.name;
}

std::vector<ForwardTarget> GroupForwardRule::iter_targets() const {
  std::vector<ForwardTarget> out;
  for (const auto& target : fields_.targets) {
    if (const auto* given = std::get_if<ForwardTarget>(&target))
      out.push_back(*given);
    else
      out.emplace_back(std::get<std::string>(target), fields_.target_type);
  }
  return out;
}

bool GroupForwardRule::matches(const MessageEvent& event) const {
  if (event.group != fields_.source_group) return false;
  const std::string content = text::trim(event.content);
  if (content.empty()) return false;
  if (any_occurs(fields_.exclude_keywords, content)) return false;
  if (needs_mention() && !event.is_at_me) return false;
  if (fields_.mode == "keyword" && !any_occurs(fields_.keywords, content)) return false;
  if (fields_.predicate && !fields_.predicate(event)) return false;
  return true;
}

std::string _render_prefix_template(const std::string& tmpl, const std::string& source_group) {
  static const std::string PLACEHOLDER = "source_group";
  std::string out;
  for (std::size_t i = 0; i < tmpl.size();) {
    const char c = tmpl[i];
    if ((c == '{' || c == '}') && i + 1 < tmpl.size() && tmpl[i + 1] == c) {
      out += c;
      i += 2;
    } else if (c == '{') {
      const std::size_t close = tmpl.find('}', i);
      const std::string field =
          tmpl.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
      if (close == std::string::npos || field != PLACEHOLDER)
        throw std::invalid_argument("转发前缀模板含不支持的占位符: {" + field + "}");
      out += source_group;
      i = close + 1;
    } else if (c == '}') {
      throw std::invalid_argument("转发前缀模板含单独的 '}'");
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::optional<ForwardPayload> GroupForwardRule::build_payload(const MessageEvent& event) const {
  std::string rendered;
  if (fields_.transform) {
    TransformResult result = fields_.transform(event);
    if (std::holds_alternative<std::monostate>(result)) return std::nullopt;
    if (auto* payload = std::get_if<ForwardPayload>(&result)) {
      if (payload->is_empty()) return std::nullopt;
      return std::move(*payload);
    }
    rendered = text::trim(std::get<std::string>(result));
  } else {
    rendered = text::trim(_render_prefix_template(fields_.prefix_template, event.group) + event.content);
  }
  if (rendered.empty()) return std::nullopt;
  return ForwardPayload{rendered, event.group, event, {}};
}

ForwardRuleHandler::ForwardRuleHandler(std::vector<GroupForwardRule> rules) : rules_(std::move(rules)) {
  if (rules_.empty()) throw std::invalid_argument("至少需要一条转发规则");
}

bool ForwardRuleHandler::requires_group_nickname() const {
  for (const auto& rule : rules_)
    if (rule.needs_mention()) return true;
  return false;
}

Actions ForwardRuleHandler::handle(const MessageEvent& event) {
  logger().info("[" + event.group + "] " + event.content);
  Actions actions;
  for (const auto& rule : rules_) {
    if (!rule.matches(event)) continue;
    const auto payload = rule.build_payload(event);
    if (!payload) continue;
    for (const auto& target : rule.iter_targets())
      actions.push_back(make_action<ForwardAction>(target.name, target.target_type,
                                                   payload->rendered_text, payload->source_group));
  }
  return actions;
}

}  // namespace vexel
