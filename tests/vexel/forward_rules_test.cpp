// Forward rules: which events match, what text is forwarded, and the
// actions the handler makes from them.
#include "vexel/features/messaging/forward_rules.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vexel {
namespace {

MessageEvent event(std::string group, std::string content, bool at_me = false) {
  MessageEvent e;
  e.group = std::move(group);
  e.content = std::move(content);
  e.is_at_me = at_me;
  return e;
}

GroupForwardRule::Fields fields(std::string source = "G") {
  GroupForwardRule::Fields f;
  f.source_group = std::move(source);
  f.targets = {std::string("T")};
  return f;
}

TEST(ForwardRuleTest, ValidationFailsInOrderWithItsMessage) {
  struct Case {
    const char* label;
    std::function<void(GroupForwardRule::Fields&)> change;
    const char* message;
  } cases[] = {
      {"bad mode before all else", [](auto& f) { f.mode = "x"; f.target_type = "y"; f.targets.clear(); },
       "不支持的规则模式: x"},
      {"bad default type before no targets", [](auto& f) { f.target_type = "y"; f.targets.clear(); },
       "不支持的默认目标类型: y"},
      {"no targets", [](auto& f) { f.targets.clear(); }, "转发规则至少需要一个目标"},
      {"keyword without keywords", [](auto& f) { f.mode = "keyword"; }, "keyword 模式需要提供 keywords"},
      {"custom without predicate", [](auto& f) { f.mode = "custom"; }, "custom 模式需要提供 predicate"},
  };
  for (const auto& c : cases) {
    auto f = fields();
    c.change(f);
    try {
      GroupForwardRule rule(f);
      ADD_FAILURE() << c.label << ": no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message) << c.label;
    }
  }
  EXPECT_THROW(ForwardTarget("x", "channel"), std::invalid_argument);
  EXPECT_THROW(ForwardRuleHandler({}), std::invalid_argument);
}

TEST(ForwardRuleTest, MatchesTable) {
  auto keyword = fields();
  keyword.mode = "keyword";
  keyword.keywords = {"sale"};
  keyword.exclude_keywords = {"spam"};
  auto empty_keywords = fields();
  empty_keywords.mode = "keyword";
  empty_keywords.keywords = {""};
  auto mention = fields();
  mention.mode = "mention";
  auto at = fields();
  at.require_at = true;
  auto custom = fields();
  custom.mode = "custom";
  custom.predicate = [](const MessageEvent& e) { return e.content.size() > 3; };

  struct Case {
    const char* label;
    const GroupForwardRule::Fields& rule;
    MessageEvent ev;
    bool expected;
  } cases[] = {
      {"all, own group", fields(), event("G", "hi"), true},
      {"other group never", fields(), event("H", "hi", true), false},
      {"blank message never", fields(), event("G", "  \t "), false},
      {"keyword present", keyword, event("G", "big sale today"), true},
      {"keyword is case-sensitive", keyword, event("G", "big SALE today"), false},
      {"exclude beats keyword", keyword, event("G", "sale spam"), false},
      {"only empty keywords never match", empty_keywords, event("G", "anything"), false},
      {"mention needs is_at_me", mention, event("G", "@Bob hi"), false},
      {"mention with is_at_me", mention, event("G", "@Bob hi", true), true},
      {"require_at in all mode", at, event("G", "hi"), false},
      {"custom predicate yes", custom, event("G", "long one"), true},
      {"custom predicate no", custom, event("G", "ab"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupForwardRule(c.rule).matches(c.ev), c.expected) << c.label;
}

TEST(ForwardRuleTest, PredicateCalledOnlyAfterOtherTestsPass) {
  int calls = 0;
  auto f = fields();
  f.exclude_keywords = {"no"};
  f.predicate = [&](const MessageEvent&) { ++calls; return true; };
  GroupForwardRule rule(f);
  rule.matches(event("H", "x"));
  rule.matches(event("G", "no"));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(rule.matches(event("G", "yes")));
  EXPECT_EQ(calls, 1);
}

TEST(ForwardRuleTest, PayloadFromTemplate) {
  EXPECT_EQ(GroupForwardRule(fields()).build_payload(event("G", "hello"))->rendered_text, "[来自 G] hello");
  struct Case {
    const char* tmpl;
    const char* expected;
  } cases[] = {
      {"{{{source_group}}} ", "{G} hello"},
      {"", "hello"},
      {"  ", "hello"},
      {"{source_group}/{source_group}: ", "G/G: hello"},
  };
  for (const auto& c : cases) {
    auto f = fields();
    f.prefix_template = c.tmpl;
    auto payload = GroupForwardRule(f).build_payload(event("G", "hello"));
    ASSERT_TRUE(payload) << c.tmpl;
    EXPECT_EQ(payload->rendered_text, c.expected) << c.tmpl;
    EXPECT_EQ(payload->source_group, "G");
  }
  // A template that cannot be rendered is refused with the rule, not on
  // every message it matches.
  for (const char* bad : {"{group} ", "{source_group", "{} ", "a } b", "{source_group!r}"}) {
    auto f = fields();
    f.prefix_template = bad;
    EXPECT_THROW(GroupForwardRule{f}, std::invalid_argument) << bad;
  }
}

TEST(ForwardRuleTest, PayloadFromTransform) {
  auto f = fields();
  f.prefix_template = "{bad}";  // not used with a transform
  f.transform = [](const MessageEvent& e) -> TransformResult {
    if (e.content == "none") return std::monostate{};
    if (e.content == "blank") return std::string("   ");
    if (e.content == "empty payload") return ForwardPayload{" ", "X", e, {}};
    if (e.content == "own payload") return ForwardPayload{"custom", "Elsewhere", e, {}};
    return "  <" + e.content + ">  ";
  };
  GroupForwardRule rule(f);
  EXPECT_FALSE(rule.build_payload(event("G", "none")));
  EXPECT_FALSE(rule.build_payload(event("G", "blank")));
  EXPECT_FALSE(rule.build_payload(event("G", "empty payload")));
  EXPECT_EQ(rule.build_payload(event("G", "hi"))->rendered_text, "<hi>");

  ForwardRuleHandler handler({rule});
  auto actions = handler.handle(event("G", "own payload"));
  ASSERT_EQ(actions.size(), 1u);
  auto forward = std::dynamic_pointer_cast<const ForwardAction>(actions[0]);
  EXPECT_EQ(forward->content, "custom");
  EXPECT_EQ(forward->source_group, "Elsewhere");
}

TEST(ForwardRuleHandlerTest, ActionsRuleByRuleThenTargetByTarget) {
  auto first = fields();
  first.targets = {std::string("A"), ForwardTarget("Bob", "contact")};
  auto second = fields();
  second.target_type = "contact";
  second.targets = {std::string("C"), ForwardTarget("D", "group")};
  second.prefix_template = "";
  auto other = fields("Other");
  ForwardRuleHandler handler({GroupForwardRule(first), GroupForwardRule(other), GroupForwardRule(second)});
  EXPECT_FALSE(handler.requires_group_nickname());

  auto actions = handler.handle(event("G", "hi"));
  ASSERT_EQ(actions.size(), 4u);
  const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
      {"A", "group", "[来自 G] hi"}, {"Bob", "contact", "[来自 G] hi"}, {"C", "contact", "hi"}, {"D", "group", "hi"}};
  for (std::size_t i = 0; i < actions.size(); ++i) {
    auto forward = std::dynamic_pointer_cast<const ForwardAction>(actions[i]);
    ASSERT_TRUE(forward);
    EXPECT_EQ(std::tie(forward->target_name, forward->target_type, forward->content), expected[i]);
    EXPECT_EQ(forward->source_group, "G");
  }

  auto mention = fields();
  mention.mode = "mention";
  EXPECT_TRUE(ForwardRuleHandler({GroupForwardRule(fields()), GroupForwardRule(mention)}).requires_group_nickname());
}

}  // namespace
}  // namespace vexel
