#pragma once
// Forward rules: which messages of a listened group are copied to which
// other groups or contacts, and with what text. ForwardRuleHandler turns a
// matching event into one ForwardAction per rule and target; the
// processor's sender thread sends them.
#include <any>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vexel/features/messaging/message_handler.h"

namespace vexel {

// A chat to forward to; the type is "group" or "contact".
struct ForwardTarget {
  explicit ForwardTarget(std::string name, std::string target_type = std::string(TARGET_GROUP));
  std::string name;
  std::string target_type;
};

// What a rule forwards. `metadata` is free for richer message forms; the
// sending side does not read it.
struct ForwardPayload {
  std::string rendered_text;
  std::string source_group;
  MessageEvent event;
  std::map<std::string, std::any> metadata;
  bool is_empty() const;
};

using RulePredicate = std::function<bool(const MessageEvent&)>;
// Nothing, a text, or a whole payload.
using TransformResult = std::variant<std::monostate, std::string, ForwardPayload>;
using RuleTransform = std::function<TransformResult(const MessageEvent&)>;

inline constexpr const char* DEFAULT_PREFIX_TEMPLATE = "[来自 {source_group}] ";

class GroupForwardRule {
 public:
  struct Fields {
    std::string source_group;
    // Plain names take the rule's `target_type`.
    std::vector<std::variant<std::string, ForwardTarget>> targets;
    std::string target_type = std::string(TARGET_GROUP);
    std::string mode = "all";  // "all", "keyword", "mention" or "custom"
    std::vector<std::string> keywords;
    std::vector<std::string> exclude_keywords;
    bool require_at = false;
    // "{source_group}" is the only placeholder; "{{" and "}}" are literal braces.
    std::string prefix_template = DEFAULT_PREFIX_TEMPLATE;
    RulePredicate predicate;  // mandatory in "custom" mode
    RuleTransform transform;  // replaces the prefix template
    std::string name;
  };

  // Throws std::invalid_argument on an unknown mode or default target type,
  // no targets, "keyword" without keywords, "custom" without predicate, or
  // (without a transform) a prefix template that cannot be rendered.
  explicit GroupForwardRule(Fields fields);

  const Fields& fields() const { return fields_; }
  const std::string& rule_name() const;
  std::vector<ForwardTarget> iter_targets() const;
  bool needs_mention() const { return fields_.require_at || fields_.mode == "mention"; }

  // The predicate is called only for events that passed every other test.
  bool matches(const MessageEvent& event) const;
  std::optional<ForwardPayload> build_payload(const MessageEvent& event) const;

 private:
  Fields fields_;
};

// `{source_group}` replaced, doubled braces made single; any other
// placeholder, or a lone brace, throws std::invalid_argument.
std::string _render_prefix_template(const std::string& tmpl, const std::string& source_group);

class ForwardRuleHandler : public MessageHandler {
 public:
  // Throws std::invalid_argument "至少需要一条转发规则" without rules.
  explicit ForwardRuleHandler(std::vector<GroupForwardRule> rules);
  Actions handle(const MessageEvent& event) override;
  bool requires_group_nickname() const override;
  const std::vector<GroupForwardRule>& rules() const { return rules_; }

 private:
  std::vector<GroupForwardRule> rules_;
};

}  // namespace vexel
