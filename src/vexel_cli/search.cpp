// vexel search KEYWORD: the search popup's rows under their headings.
#include "vexel_cli/command.h"

namespace vexel_cli {
namespace {

class Search : public Command {
 public:
  std::string name() const override { return "search"; }
  std::string summary() const override { return "WeChat's search results for a keyword, by heading"; }
  void define(CLI::App& app) override { app.add_option("KEYWORD", keyword_, "what to type into the search box")->required(); }

  Outcome run(vexel::WeChatClient& client) override {
    auto& chat = client.chat_window();
    const vexel::SearchResults results = chat.search(keyword_);
    // The popup is closed again: the search changes nothing on screen.
    chat._clear_search();
    Outcome out;
    jsonx::ordered_json groups = jsonx::ordered_json::array();
    bool any_cell = false;
    for (const auto& heading : results.headings()) {
      jsonx::ordered_json rows = jsonx::ordered_json::array();
      out.text += heading + "\n";
      for (const auto& row : results.at(heading)) {
        rows.push_back({{"name", row.name}, {"item_type", row.item_type}, {"auto_id", row.auto_id}});
        out.text += "  " + row.name + "\n";
        any_cell = any_cell || row.item_type == "contact";
      }
      groups.push_back({{"heading", heading}, {"results", rows}});
    }
    if (!out.text.empty()) out.text.pop_back();
    out.members["keyword"] = keyword_;
    out.members["groups"] = groups;
    out.ok = any_cell;
    out.reason = "no result for '" + keyword_ + "'";
    return out;
  }

 private:
  std::string keyword_;
};

const Registration kSearch{[] { return std::make_unique<Search>(); }};

}  // namespace
}  // namespace vexel_cli
