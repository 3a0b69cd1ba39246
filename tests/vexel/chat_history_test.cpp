// Reading a chat's history on the simulated client: the list is scrolled to
// its newest end and paged upward by the wheel; each item is judged by the
// nearest date label above it, also when that label sits on an older page.
#include <gtest/gtest.h>

#include <algorithm>

#include "chat_fixture.h"
#include "common/json.h"

namespace {

using vexel_test::ChatScene;
using Items = std::vector<sim::MessageItem>;
using Strings = std::vector<std::string>;

sim::MessageItem label(std::string name) { return {"time", std::move(name)}; }
sim::MessageItem text(std::string name) { return {"text", std::move(name)}; }

// `count` texts "{prefix}1" .. "{prefix}{count}".
Items texts(const std::string& prefix, int count) {
  Items out;
  for (int i = 1; i <= count; ++i) out.push_back(text(prefix + std::to_string(i)));
  return out;
}

Items join(std::initializer_list<Items> parts) {
  Items out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

sim::WeChatScenario tom_with(const Items& items) {
  sim::WeChatScenario wechat = vexel_test::office_wechat();
  wechat.messages["Tom"] = items;
  return wechat;
}

// "content@time", or "type:content@time" for items other than texts.
Strings summary(const std::vector<vexel::HistoryEntry>& entries) {
  Strings out;
  for (const auto& e : entries) out.push_back((e.type == "text" ? "" : e.type + ":") + e.content + "@" + e.time);
  return out;
}

Strings under(const std::string& time, const Items& items) {
  Strings out;
  for (const auto& item : items) out.push_back(item.name + "@" + time);
  return out;
}

std::string stop_of(const ChatScene& chat) {
  const auto lines = chat.log().starting_with("INFO", "get_chat_history: ");
  if (lines.empty()) return "";
  const std::string& last = lines.back();
  return last.substr(last.find("stop='") + 6, last.size() - last.find("stop='") - 8);
}

TEST(ChatHistory, TodayBelowAnOlderLabelAtTheTopOfTheNewestPageIsCollected) {
  // Fits one screen, so the newest page begins with yesterday's label.
  const Items conversation = {label("2026年12月30日 10:00"), text("old"),
                              label("昨天 18:00"),           text("y1"),
                              text("y2"),                    label("09:15"),
                              text("t1"),                    {"link", "[链接]周报"},
                              {"system", "Tom 撤回了一条消息"}, text("t2")};
  ChatScene chat(tom_with(conversation));
  struct Case {
    const char* since;
    Strings entries;
    std::string stop;
  };
  const Case cases[] = {
      {"today",
       {"t1@09:15", "link:[链接]周报@09:15", "system:Tom 撤回了一条消息@09:15", "t2@09:15"},
       "hit older timestamp '昨天 18:00' (since='today')"},
      {"yesterday", {"y1@昨天 18:00", "y2@昨天 18:00"},
       "hit older timestamp '2026年12月30日 10:00' (since='yesterday')"},
      {"week",
       {"y1@昨天 18:00", "y2@昨天 18:00", "t1@09:15", "link:[链接]周报@09:15", "system:Tom 撤回了一条消息@09:15",
        "t2@09:15"},
       "hit older timestamp '2026年12月30日 10:00' (since='week')"},
      {"all",
       {"old@2026年12月30日 10:00", "y1@昨天 18:00", "y2@昨天 18:00", "t1@09:15", "link:[链接]周报@09:15",
        "system:Tom 撤回了一条消息@09:15", "t2@09:15"},
       "reached top (first visible item unchanged after 5 scrolls)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(summary(chat.page().get_chat_history("Tom", "contact", c.since)), c.entries) << c.since;
    EXPECT_EQ(stop_of(chat), c.stop) << c.since;
  }
  EXPECT_FALSE(chat.minimised());
}

TEST(ChatHistory, ItemsAboveAPagesFirstLabelCarryTheOlderLabelAbove) {
  // Yesterday's texts fill more than a screen, so the newest page shows
  // some of them above today's label and the pages above show no label
  // until the top.
  const Items yesterday = texts("y", 30);
  const Items today = texts("t", 3);
  ChatScene chat(tom_with(join({{label("2026年12月30日 10:00"), text("old"), label("昨天 20:00")}, yesterday,
                                {label("08:00")}, today})));

  EXPECT_EQ(summary(chat.page().get_chat_history("Tom", "contact", "yesterday")), under("昨天 20:00", yesterday));
  EXPECT_GE(chat.log().starting_with("DEBUG", "  scroll: ").size(), 3u) << "read over several pages";

  EXPECT_EQ(summary(chat.page().get_chat_history("Tom", "contact", "today")), under("08:00", today));
  EXPECT_EQ(stop_of(chat), "hit older timestamp '昨天 20:00' (since='today')");

  Strings everything = {"old@2026年12月30日 10:00"};
  for (const auto& s : under("昨天 20:00", yesterday)) everything.push_back(s);
  for (const auto& s : under("08:00", today)) everything.push_back(s);
  EXPECT_EQ(summary(chat.page().get_chat_history("Tom", "contact", "all")), everything)
      << "the overlapping pages join into the conversation, oldest first";
}

TEST(ChatHistory, ItemsBeforeAnyLabelAndRepeatedTexts) {
  ChatScene chat(tom_with({text("你好"), {"system", "你已添加了Tom，现在可以开始聊天了。"}, label("昨天 20:00"),
                           text("收到"), text("收到"), label("10:00"), text("收到"), text("好")}));
  EXPECT_EQ(summary(chat.page().get_chat_history("Tom", "contact", "today")), (Strings{"收到@10:00", "好@10:00"}))
      << "昨天 ends collection of everything above it";
  EXPECT_EQ(summary(chat.page().get_chat_history("Tom", "contact", "yesterday")),
            (Strings{"你好@", "system:你已添加了Tom，现在可以开始聊天了。@", "收到@昨天 20:00", "收到@昨天 20:00"}))
      << "items above the conversation's first label carry no label and belong to the range; "
         "a text said twice is two messages";
  EXPECT_EQ(stop_of(chat), "reached top (first visible item unchanged after 5 scrolls)");
}

TEST(ChatHistory, StopsAfterAWholePageAtMaxCountAndAtTheTopAfterFiveUnchangedPages) {
  Items conversation;
  for (int hour = 10; hour <= 21; ++hour) {
    conversation.push_back(label(std::to_string(hour) + ":00"));
    for (const auto& t : texts("h" + std::to_string(hour) + "-", 5)) conversation.push_back(t);
  }
  ChatScene chat(tom_with(conversation));

  const auto first_page = chat.page().get_chat_history("Tom", "contact", "today", 3);
  EXPECT_EQ(stop_of(chat), "hit max_count=3");
  ASSERT_GT(first_page.size(), 3u) << "the limit is tested after the whole page";
  EXPECT_EQ(chat.log().starting_with("DEBUG", "  scroll: ").size(), 1u);
  EXPECT_EQ(summary(first_page).back(), "h21-5@21:00");

  const auto all = chat.page().get_chat_history("Tom", "contact", "today");
  EXPECT_EQ(all.size(), 60u);
  EXPECT_EQ(summary(all).front(), "h10-1@10:00");
  EXPECT_EQ(stop_of(chat), "reached top (first visible item unchanged after 5 scrolls)");
  const auto pages = chat.log().starting_with("DEBUG", "  scroll: ");
  ASSERT_GE(pages.size(), 7u);
  EXPECT_EQ(pages.back(), "  scroll: total=60, ts='10:00', top='10:00', stuck=5");
  EXPECT_EQ(pages[pages.size() - 6].substr(pages[pages.size() - 6].size() - 7), "stuck=0");
}

TEST(ChatHistory, ABusyChatDoesNotKeepTheScrollToItsNewestEndGoing) {
  ChatScene chat(tom_with({label("10:00"), text("早")}));
  // A message every half second for ten minutes: the newest end never
  // holds still.
  for (int i = 1; i <= 1200; ++i)
    chat.scene().desktop().after(i * 0.5, [&chat, i] { chat.wechat().add_message("Tom", "text", "刷屏 " + std::to_string(i)); });
  const double started = chat.scene().elapsed();
  const auto entries = chat.page().get_chat_history("Tom", "contact", "all", 5);
  EXPECT_LT(chat.scene().elapsed() - started, 60.0) << "it gave up on a still end";
  EXPECT_FALSE(entries.empty());
  EXPECT_EQ(chat.log().starting_with("WARNING", "消息列表末尾仍在变化，停止滚动: 20 次").size(), 1u);
}

TEST(ChatHistory, NothingWhenTheChatOrItsListCannotBeOpened) {
  ChatScene chat(tom_with({label("10:00"), text("a")}));
  EXPECT_TRUE(chat.page().get_chat_history("Nobody").empty());
  EXPECT_TRUE(chat.log().has("ERROR", "无法打开聊天: Nobody"));

  ASSERT_TRUE(chat.page().open_chat("Tom"));
  chat.wechat().main_root()->find_by_id("chat_message_list")->remove();
  EXPECT_TRUE(chat.page().get_chat_history("Tom").empty());
  EXPECT_TRUE(chat.log().has("ERROR", "未找到 chat_message_list"));
}

TEST(ChatHistory, EntriesSerialiseAsTypeContentTime) {
  const vexel::HistoryEntry entry{"link", "[链接]周报", "昨天 18:00"};
  EXPECT_EQ(jsonx::ordered_json(std::vector<vexel::HistoryEntry>{entry}).dump(),
            R"([{"type":"link","content":"[链接]周报","time":"昨天 18:00"}])");
}

}  // namespace
