// Grouping the search popup's rows under their headings, and choosing the
// row to open, on element trees of the simulated desktop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_scene.h"
#include "vexel/features/chat/search_results.h"

namespace {

using sim::ControlType;

constexpr const char* kCell = "mmui::XTableCell";
constexpr const char* kResultCell = "mmui::SearchContentCellView";

struct Row {
  std::string name;
  std::string automation_id;
  std::string class_name;
};

Row heading(const std::string& name) { return {name, "", kCell}; }
Row view_all() { return {"查看全部(12)", "", kCell}; }
Row plain_cell(const std::string& name) { return {name, "", kCell}; }
Row result(const std::string& name) { return {name, "search_item_" + name, kResultCell}; }
Row function(const std::string& name) { return {name, "search_item_function_" + name, "mmui::SearchFunctionCell"}; }

class PopupRows : public ::testing::Test {
 protected:
  PopupRows() : window(sim::add_window(scene.desktop(), "popup", {0, 0, 400, 800})) {}

  std::vector<uia::Element> items(const std::vector<Row>& rows) {
    auto guard = scene.desktop().lock();
    sim::Node& list = window.root->add(ControlType::List, "", "search_list", "mmui::XTableView");
    int top = 0;
    for (const auto& row : rows) {
      list.add(ControlType::ListItem, row.name, row.automation_id, row.class_name).at({0, top, 400, top + 40});
      top += 40;
    }
    std::vector<uia::Element> out = scene.element(list).children();
    return out;
  }

  vexel::SearchResults parse(const std::vector<Row>& rows) { return vexel::_parse_search_results(items(rows)); }

  static std::vector<std::string> names(const vexel::SearchResults& results, std::string_view heading) {
    std::vector<std::string> out;
    for (const auto& r : results.at(heading)) out.push_back(r.name);
    return out;
  }

  sim::TestScene scene;
  sim::Window& window;
};

TEST_F(PopupRows, HeadingsCollectTheCellsBelowThemAndViewAllRowsAreDropped) {
  const auto results = parse({heading("联系人"), result("Tom"), result("Tom Lee"), view_all(), heading("群聊"),
                              result("Tom的群")});
  EXPECT_EQ(results.headings(), (std::vector<std::string>{"联系人", "群聊"}));
  EXPECT_EQ(names(results, "联系人"), (std::vector<std::string>{"Tom", "Tom Lee"}));
  EXPECT_EQ(names(results, "群聊"), (std::vector<std::string>{"Tom的群"}));
  const auto& first = results.at("联系人").front();
  EXPECT_EQ(first.item_type, "contact");
  EXPECT_EQ(first.auto_id, "search_item_Tom");
  EXPECT_EQ(first.group, "联系人");
  EXPECT_EQ(first.ctrl.name(), "Tom") << "the row's element comes back for clicking";
}

TEST_F(PopupRows, EachKindOfRowIsFiledByItsOwnRule) {
  const auto results = parse({
      result("early"),              // before any heading
      heading("联系人"),
      function("朋友圈"),            // function rows go under 功能 wherever they appear
      result("Tom"),
      plain_cell("stray"),          // a plain cell outside the web results
      {"Ann", "", "mmui::Other"},   // neither cell nor function: skipped
      heading("搜索网络结果"),
      plain_cell("Tom 是谁"),        // web rows
      result("Tom web card"),       // result cells file under the current heading
      heading("聊天记录"),
      plain_cell("old message"),
  });
  EXPECT_EQ(results.headings(), (std::vector<std::string>{"未知", "联系人", "功能", "搜索网络结果", "聊天记录"}));
  EXPECT_EQ(names(results, "未知"), (std::vector<std::string>{"early"}));
  EXPECT_EQ(names(results, "联系人"), (std::vector<std::string>{"Tom"}));
  EXPECT_EQ(names(results, "功能"), (std::vector<std::string>{"朋友圈"}));
  EXPECT_EQ(results.at("功能").front().item_type, "function");
  EXPECT_EQ(names(results, "搜索网络结果"), (std::vector<std::string>{"Tom 是谁", "Tom web card"}));
  const auto& web = results.at("搜索网络结果");
  EXPECT_EQ(web[0].item_type, "network");
  EXPECT_EQ(web[0].auto_id, "");
  EXPECT_EQ(web[1].item_type, "contact") << "a result cell stays a contact row under any heading";
  EXPECT_TRUE(results.at("聊天记录").empty()) << "plain cells count only under the web heading";
}

TEST_F(PopupRows, AHeadingMetAgainStartsItsGroupAfresh) {
  const auto results =
      parse({heading("群聊"), result("A群"), heading("联系人"), result("Tom"), heading("群聊"), result("B群")});
  EXPECT_EQ(results.headings(), (std::vector<std::string>{"群聊", "联系人"})) << "first-created order";
  EXPECT_EQ(names(results, "群聊"), (std::vector<std::string>{"B群"}));
}

TEST_F(PopupRows, ARowThatVanishesIsPassedOver) {
  auto elements = items({heading("联系人"), result("Tom"), result("Tim")});
  {
    auto guard = scene.desktop().lock();
    window.root->find_by_name("Tom")->remove();
  }
  EXPECT_EQ(names(vexel::_parse_search_results(elements), "联系人"), (std::vector<std::string>{"Tim"}));
}

TEST_F(PopupRows, TargetChoiceFollowsThePreferenceOrder) {
  const auto results = parse({heading("最常使用"), result("Tom Lee (同事)"), heading("联系人"), result("Tom"),
                              heading("群聊"), result("Tom的群"), function("Tom小程序"), heading("聊天记录"),
                              result("Tom history"), heading("搜索网络结果"), plain_cell("Tom web")});
  struct Case {
    const char* target;
    const char* type;
    const char* expected;  // "" for none
  };
  const Case cases[] = {
      // A row named exactly as the target wins over a most-used row that
      // only contains it; without one, most used comes first by substring.
      {"Tom", "contact", "Tom"},
      {"Tom", "group", "Tom Lee (同事)"},
      {"Tom的", "group", "Tom的群"},
      {"Tom的", "contact", ""},  // contacts never match group rows
      {"小程序", "contact", "Tom小程序"},
      {"小程序", "group", ""},  // groups never match function rows
      {"history", "contact", ""},
      {"web", "contact", ""},
  };
  for (const auto& c : cases) {
    const auto* row = vexel::_find_target_result(results, c.target, c.type);
    EXPECT_EQ(row ? row->name : "", c.expected) << c.target << " as " << c.type;
  }
}

}  // namespace
