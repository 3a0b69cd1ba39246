// `vexel snapshot` and `vexel doctor` as an operator runs them: a snapshot
// of the simulated WeChat loads as a scene and records back to the same
// file, private text becomes placeholders, and the doctor names exactly the
// features whose landmark moved.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "common/text.h"
#include "platform/clock.h"
#include "support/sim_scene.h"
#include "vexel/core/window_record.h"
#include "vexel_run.h"

namespace {

using jsonx::json;
using vexel_cli_test::read_file;
using vexel_cli_test::VexelFolder;
using vexel_cli_test::VexelRun;

json office() {
  return json{{"virtual_time", true},
              {"wechat",
               {{"contacts", {{{"name", "Alice"}}}},
                {"groups", {{{"name", "测试群"}, {"members", {"Alice", "Bob"}}}}},
                {"sessions",
                 {{{"name", "测试群"}, {"text", "测试群 Bob: 早上好"}},
                  {{"name", "Alice"}, {"text", "Alice 在吗"}},
                  {{"name", "Zed"}, {"text", "Zed 以上是打招呼的消息"}}}},
                {"friend_requests", {{{"name", "Amy"}, {"text", "Amy 等待验证"}}}}}}};
}

// A snapshot file as a scenario the tool runs against (on virtual time).
json as_scenario(const std::string& snapshot) {
  json scene = jsonx::parse(snapshot).value_or(json());
  scene["virtual_time"] = true;
  return scene;
}

// The office after clicks on the main window's elements that match, each
// followed by a second for WeChat to react, recorded with every window as
// `vexel snapshot --window all --keep-text` records it.
json recorded_after(const std::vector<uia::Conditions>& clicks) {
  sim::TestScene scene(sim::scenario_from_json(office()));
  const uia::Element main = uia::from_handle(scene.wechat().main_window());
  for (const auto& click : clicks) {
    uia::Locator(main, click).element().click();
    platform::clock().sleep(1.0);
  }
  return jsonx::parse(vexel::record_wechat(scene.wechat().main_window(), {true, true}).scene.dump()).value_or(json());
}

uia::Conditions with_id(std::string automation_id) {
  uia::Conditions c;
  c.automation_id = std::move(automation_id);
  return c;
}
uia::Conditions with_class(std::string class_name) {
  uia::Conditions c;
  c.class_name = std::move(class_name);
  return c;
}
uia::Conditions button(std::string name) {
  uia::Conditions c;
  c.control_type = uia::ControlType::Button;
  c.name = std::move(name);
  return c;
}

// Applies `change` to every recorded element.
void each_element(json& element, const std::function<void(json&)>& change) {
  change(element);
  if (element.contains("children")) {
    for (auto& child : element["children"]) each_element(child, change);
  }
}

json with_renamed(json scene, const std::string& member, const std::string& from, const std::string& to) {
  for (auto& window : scene["wechat"]["recorded"]["windows"]) {
    each_element(window["tree"], [&](json& e) {
      if (e[member] == from) e[member] = to;
    });
  }
  return scene;
}

std::set<std::string> broken_features(const json& report) {
  std::set<std::string> out;
  for (const auto& feature : report["features"]) {
    if (!feature["ok"].get<bool>()) out.insert(feature["feature"].get<std::string>());
  }
  return out;
}

TEST(VexelSnapshot, LoadsAsASceneAndRecordsBackTheSameFile) {
  VexelFolder folder;
  const VexelRun first = folder.run({"--json", "snapshot", "--out", "kept.json", "--window", "all", "--keep-text"}, office());
  ASSERT_EQ(first.status, 0) << first.err;
  const json summary = first.json();
  EXPECT_EQ(summary["out"], "kept.json");
  EXPECT_EQ(summary["windows"], 1);
  EXPECT_GT(summary["elements"].get<int>(), 10);
  const std::string kept = read_file(folder.path() / "kept.json");
  EXPECT_NE(kept.find("session_item_Alice"), std::string::npos);
  EXPECT_NE(kept.find("Alice 在吗"), std::string::npos);

  const VexelRun again = folder.run({"snapshot", "--out", "again.json", "--window", "all", "--keep-text"}, as_scenario(kept));
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(read_file(folder.path() / "again.json"), kept);
  EXPECT_TRUE(again.events("unrecorded_reaction").empty()) << "recording touches nothing";
}

TEST(VexelSnapshot, ReplacesChatNamesAndTextsWithStablePlaceholders) {
  VexelFolder folder;
  ASSERT_EQ(folder.run({"snapshot", "--out", "kept.json", "--keep-text"}, office()).status, 0);
  const VexelRun run = folder.run({"snapshot", "--out", "private.json"}, office());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string scrubbed = read_file(folder.path() / "private.json");
  for (const char* secret : {"Alice", "Zed", "测试群", "早上好", "在吗", "Program Files"}) {
    EXPECT_EQ(scrubbed.find(secret), std::string::npos) << secret << " left in\n" << scrubbed;
  }
  // Landmarks and the shape stay: the same elements, each name as long;
  // WeChat's own mark in a row's Name stays beside the person's placeholder.
  for (const char* landmark : {"session_list", "\"搜索\"", "\"微信\"", "\"通讯录\"", "session_item_", " 以上是打招呼的消息\""}) {
    EXPECT_NE(scrubbed.find(landmark), std::string::npos) << landmark;
  }
  const json kept = jsonx::parse(read_file(folder.path() / "kept.json")).value_or(json());
  const json replaced = jsonx::parse(scrubbed).value_or(json());
  std::vector<std::pair<std::string, std::string>> names;  // kept -> replaced, pre-order
  std::function<void(const json&, const json&)> pair_up = [&](const json& a, const json& b) {
    names.emplace_back(a["name"].get<std::string>(), b["name"].get<std::string>());
    EXPECT_EQ(a["type"], b["type"]);
    ASSERT_EQ(a.contains("children"), b.contains("children"));
    if (!a.contains("children")) return;
    ASSERT_EQ(a["children"].size(), b["children"].size());
    for (std::size_t i = 0; i < a["children"].size(); ++i) pair_up(a["children"][i], b["children"][i]);
  };
  pair_up(kept["wechat"]["recorded"]["windows"][0]["tree"], replaced["wechat"]["recorded"]["windows"][0]["tree"]);
  bool replaced_any = false;
  for (const auto& [was, now] : names) {
    EXPECT_EQ(text::decode(was).size(), text::decode(now).size()) << was << " -> " << now;
    replaced_any |= was != now;
  }
  EXPECT_TRUE(replaced_any);

  // The same run twice gives the same placeholders; the replaced file
  // records back to itself.
  ASSERT_EQ(folder.run({"snapshot", "--out", "private2.json"}, office()).status, 0);
  EXPECT_EQ(read_file(folder.path() / "private2.json"), scrubbed);
  ASSERT_EQ(folder.run({"snapshot", "--out", "back.json", "--keep-text"}, as_scenario(scrubbed)).status, 0);
  EXPECT_EQ(read_file(folder.path() / "back.json"), scrubbed);
}

TEST(VexelSnapshot, ARecordedSceneReadsButDoesNotReact) {
  VexelFolder folder;
  ASSERT_EQ(folder.run({"snapshot", "--out", "kept.json", "--keep-text"}, office()).status, 0);
  const json recorded = as_scenario(read_file(folder.path() / "kept.json"));

  const VexelRun search = folder.run({"--json", "search", "Alice"}, recorded);
  EXPECT_EQ(search.status, 1) << "no popup was recorded\n" << search.out << search.err;
  const VexelRun send = folder.run({"--json", "send", "Alice", "hi"}, recorded);
  EXPECT_EQ(send.status, 1) << send.out << send.err;
  EXPECT_TRUE(send.events("sent").empty());
  const auto clicks = send.events("unrecorded_reaction");
  ASSERT_FALSE(clicks.empty()) << "a click on a recorded element is told apart";
  EXPECT_EQ(clicks[0]["window"], "微信");
}

TEST(VexelDoctor, FindsTheLandmarksOfTheLiveWeChatWithTheirPaths) {
  VexelFolder folder;
  const VexelRun run = folder.run({"--json", "doctor"}, office());
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const json report = run.json();
  EXPECT_EQ(report["ok"], true);
  std::vector<std::string> features;
  for (const auto& f : report["features"]) features.push_back(f["feature"].get<std::string>());
  EXPECT_EQ(features, (std::vector<std::string>{"send", "search", "session scan", "greeting monitor", "friend requests",
                                                "add contact", "group panel", "member picker", "announcements", "history",
                                                "listener windows"}));
  const json scan = report["features"][2];
  ASSERT_EQ(scan["landmarks"].size(), 2u);
  EXPECT_EQ(scan["landmarks"][0], (json{{"landmark", "chat list"}, {"found", true},
                                        {"path", "Window.mmui::MainWindow > Pane.mmui::XView > List#session_list"}}));
  EXPECT_EQ(scan["landmarks"][1]["path"], "Window.mmui::MainWindow > Pane.mmui::XView > List#session_list > "
                                          "ListItem#session_item_…");
  // What shows only after a step is not called missing at rest.
  const json send_input = report["features"][0]["landmarks"][3];
  EXPECT_EQ(send_input["landmark"], "chat input");
  EXPECT_EQ(send_input["found"], false);
  EXPECT_EQ(send_input["shown"], false);
  EXPECT_EQ(send_input["shows_when"], "a chat is open");
}

TEST(VexelDoctor, ALandmarkRenamedInAScenePutsExactlyItsFeaturesAtFault) {
  VexelFolder folder;
  ASSERT_EQ(folder.run({"snapshot", "--out", "kept.json", "--keep-text"}, office()).status, 0);
  // The office at rest as `vexel snapshot` records it, and with the
  // greeting's profile popup or the group's member picker open.
  const std::map<std::string, json> scenes = {
      {"at rest", jsonx::parse(read_file(folder.path() / "kept.json")).value_or(json())},
      {"profile popup", recorded_after({with_id("session_item_Zed"), with_class("mmui::ChatStrangerTipsView")})},
      {"member picker",
       recorded_after({with_id("session_item_测试群"), button("聊天信息"), with_class("mmui::ChatMemberOperateCell")})},
  };
  for (const auto& [state, scene] : scenes) {
    folder.write("healthy.json", jsonx::dump(scene));
    const VexelRun healthy = folder.run({"--json", "doctor", "--from", "healthy.json"}, std::nullopt);
    EXPECT_EQ(healthy.status, 0) << state << healthy.out << healthy.err;
    EXPECT_FALSE(healthy.transcript_written) << "a scene file needs no WeChat";
  }

  struct Case {
    const char* state;
    const char* member;
    const char* from;
    const char* to;
    const char* landmark;
    std::set<std::string> features;
  };
  const Case cases[] = {
      {"at rest", "automation_id", "session_list", "session_list_v2", "chat list",
       {"send", "session scan", "greeting monitor", "friend requests", "add contact", "listener windows"}},
      {"at rest", "name", "搜索", "搜索框", "search box", {"send", "search", "group panel", "member picker"}},
      {"at rest", "name", "通讯录", "联系人", "contacts tab", {"friend requests"}},
      {"at rest", "name", "关闭", "Close", "window close button", {"member picker"}},
      {"profile popup", "class_name", "mmui::ProfileUniquePop", "mmui::ProfilePopup", "profile popup", {"add contact"}},
      {"profile popup", "name", "对方还不是你的朋友", "对方不是你的好友", "not-a-friend banner", {"add contact"}},
      {"member picker", "automation_id", "confirm_btn", "ok_btn", "picker confirm button", {"member picker"}},
      {"member picker", "name", "取消", "Cancel", "picker cancel button name", {"member picker"}},
  };
  for (const auto& c : cases) {
    folder.write("moved.json", jsonx::dump(with_renamed(scenes.at(c.state), c.member, c.from, c.to)));
    const VexelRun run = folder.run({"--json", "doctor", "--from", "moved.json"}, std::nullopt);
    EXPECT_EQ(run.status, 1) << c.landmark << run.err;
    const json report = run.json();
    EXPECT_EQ(report["ok"], false);
    EXPECT_EQ(broken_features(report), c.features) << c.landmark;
    for (const auto& feature : report["features"]) {
      for (const auto& landmark : feature["landmarks"]) {
        const bool missing = !landmark["found"].get<bool>() && !landmark.contains("shown");
        EXPECT_EQ(missing, landmark["landmark"] == c.landmark) << c.landmark << ": " << landmark.dump();
      }
    }
    EXPECT_NE(run.err.find(c.landmark), std::string::npos) << run.err;
  }

  // With the mark gone from the greeting's row nothing shows a greeting:
  // the doctor cannot tell a renamed mark from no greeting, and breaks nothing.
  folder.write("no_greeting.json", jsonx::dump(with_renamed(scenes.at("at rest"), "name", "Zed 以上是打招呼的消息", "Zed 你好")));
  const VexelRun no_greeting = folder.run({"--json", "doctor", "--from", "no_greeting.json"}, std::nullopt);
  EXPECT_EQ(no_greeting.status, 0) << no_greeting.out;
  EXPECT_EQ(no_greeting.json()["features"][3]["landmarks"][2],
            (json{{"landmark", "greeting mark"}, {"found", false}, {"path", nullptr}, {"shown", false},
                  {"shows_when", "the chat list shows a greeting"}}));

  folder.write("contacts.json", jsonx::dump(with_renamed(scenes.at("at rest"), "name", "通讯录", "联系人")));
  const VexelRun plain = folder.run({"doctor", "--from", "contacts.json"}, std::nullopt);
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.out.find("friend requests: BROKEN\n"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("  MISSING    contacts tab\n"), std::string::npos) << plain.out;
}

TEST(VexelDoctor, AnUnreadableOrInvalidSceneIsAUsageError) {
  VexelFolder folder;
  folder.write("bad.json", R"({"wechat": {"recorded": {"windows": [{"tree": {"type": "Gadget"}}]}}})");
  for (const char* file : {"missing.json", "bad.json"}) {
    const VexelRun run = folder.run({"--json", "doctor", "--from", file}, std::nullopt);
    EXPECT_EQ(run.status, 2) << file;
    EXPECT_EQ(run.out, "") << file;
    EXPECT_EQ(run.err.rfind("vexel: --from: ", 0), 0u) << run.err;
  }
  const VexelRun no_out = folder.run({"snapshot"}, office());
  EXPECT_EQ(no_out.status, 2);
  EXPECT_FALSE(no_out.transcript_written);
  const VexelRun bad_window = folder.run({"snapshot", "--out", "x.json", "--window", "some"}, office());
  EXPECT_EQ(bad_window.status, 2);
}

}  // namespace
