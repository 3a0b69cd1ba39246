// The `vexel` tool as scripts use it: real processes against scenario files
// of the simulated WeChat, their exit statuses, what they print and what
// WeChat received.
#include <gtest/gtest.h>

#include <functional>

#include "vexel_run.h"

namespace {

using jsonx::json;
using vexel_cli_test::VexelRun;
using vexel_cli_test::VexelFolder;

// Builds a fresh scenario value on each call, so a test may add to its own copy, as
// FilesAndHistory does with messages. The contents are what the expectations below are written
// against: contacts Alice and Bob, 测试群 with nickname Kesu, and 项目群 with the one member Tom.
// Changing a name or member here breaks tests that compare whole JSON objects. Passing false
// describes a WeChat that is not running.
json office(bool running = true) {
  return json{{"virtual_time", true},
              {"wechat",
               {{"running", running},
                {"contacts", {{{"name", "Alice"}}, {{"name", "Bob"}}}},
                {"groups",
                 {{{"name", "测试群"}, {"members", {"Alice", "Bob"}}, {"my_nickname", "Kesu"}, {"announcement", "旧公告"}},
                  {{"name", "项目群"}, {"members", {"Tom"}}}}},
                {"sessions", {{{"name", "测试群"}, {"text", "测试群 Bob: 早"}}, {{"name", "Alice"}, {"text", "Alice 好"}}}}}}};
}

TEST(VexelTool, VersionAndHelpNeedNoWeChat) {
  VexelFolder folder;
  // With no scenario, start() leaves KESU_SIM_SCENARIO unset, and `env -i` keeps one from leaking
  // in from the caller. A send in that state ends with status 3, so status 0 here shows that these
  // options are answered before WeChat is needed.
  const VexelRun version = folder.run({"--version"}, std::nullopt);
  EXPECT_EQ(version.status, 0);
  // The version is compared in full, newline included, so this literal has to move together with
  // the tool's version.
  EXPECT_EQ(version.out, "vexel 0.2.1\n");

  const VexelRun help = folder.run({"--help"}, std::nullopt);
  EXPECT_EQ(help.status, 0);
  for (const char* command : {"search", "open", "send", "batch-send", "members", "nickname", "dnd", "pin", "announce",
                              "send-file", "history"}) {
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  }
  const VexelRun command_help = folder.run({"announce", "--help"}, std::nullopt);
  EXPECT_EQ(command_help.status, 0);
  EXPECT_NE(command_help.out.find("--markdown"), std::string::npos) << command_help.out;
}

// Each run gets a scenario with WeChat running, so status 2 can't be mistaken for the unreachable
// case, which is status 3. Output, error and transcript files are numbered per run, so
// transcript_written speaks for that one run although the folder is shared.
TEST(VexelTool, UsageErrorsEndWithStatusTwoAndNeverTouchWeChat) {
  VexelFolder folder;
  // A lone E9 byte opens a three-byte UTF-8 sequence, and the newline after it can't continue one,
  // so the file exists but is not valid UTF-8. The commands can name it without a path because
  // start() changes into this folder first.
  folder.write("bad.md", "caf\xE9\n");
  // A row breaks the command line in one way: no command, an unknown one, a missing or surplus
  // argument, a switch value that is neither on nor off, an unknown option, announce with no text
  // source or with two, a file that doesn't exist or can't be decoded, and a batch without
  // recipients.
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"frobnicate"},
      {"send", "Alice"},
      {"open", "Alice", "Bob"},
      {"--json", "dnd", "测试群", "maybe"},
      {"send", "Alice", "hi", "--loud"},
      {"announce", "测试群"},
      {"announce", "测试群", "--text", "a", "--markdown", "bad.md"},
      {"announce", "测试群", "--markdown", "missing.md"},
      {"announce", "测试群", "--markdown", "bad.md"},
      {"batch-send", "hi"},
  };
  for (const auto& args : lines) {
    const VexelRun run = folder.run(args, office());
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_EQ(run.status, 2) << line << run.err;
    // Standard output stays empty even for the row with --json: a usage error gives no JSON
    // object, unlike the failures with status 1 and 3.
    EXPECT_EQ(run.out, "") << line;
    // rfind with position 0 can match only at the very start, so this is a "begins with" test; a
    // prefix further along in the text would not pass.
    EXPECT_EQ(run.err.rfind("vexel: ", 0), 0u) << line << run.err;
    EXPECT_FALSE(run.transcript_written) << line << ": WeChat was looked at";
  }

  // The parser never says back a value it was given: a secret typed after
  // a mistyped option stays off the screen.
  const std::vector<std::vector<std::string>> secrets = {
      {"send", "Alice", "hi", "--token=sk-tool-secret"},
      {"send", "Alice", "hi", "sk-tool-secret"},
      {"history", "Alice", "--since", "sk-tool-secret"},
      {"history", "Alice", "--max=sk-tool-secret"},
  };
  // The secret arrives by four routes: the value of an unknown option, a surplus argument, a
  // separate option value and one joined with "=". The message must leave it out in all four.
  for (const auto& args : secrets) {
    const VexelRun run = folder.run(args, office());
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_EQ(run.err.find("sk-tool-secret"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.rfind("vexel: ", 0), 0u) << run.err;
  }
  // Leaving out the value must not make the message useless: for `--token=sk-tool-secret` the part
  // before "=" still has to appear.
  EXPECT_NE(folder.run(secrets[0], office()).err.find("--token"), std::string::npos) << "the option is named";
}

// Table-driven: a row is run with --json in a new process against a newly written office()
// scenario, so a nickname or switch set by one row is not seen by the next. The rows can therefore
// be reordered or extended freely.
TEST(VexelTool, EachCommandSucceedsWithJsonAScriptCanParse) {
  VexelFolder folder;
  // The Markdown holds a table so that the announce row can look for `<table style=` in what
  // WeChat received, which shows that it was converted to HTML and not passed on as typed.
  folder.write("notice.md", "# 本周\n\n| 日 | 事 |\n|---|---|\n| 五 | 会 |\n");
  // A row with an event must also give check_event, since the loop calls it without testing for an
  // empty function. A null event marks a command that is expected to send nothing and flip no
  // switch.
  struct Case {
    std::vector<std::string> args;
    json members;  // what the object holds besides ok
    const char* event;
    std::function<void(const json&)> check_event;
  };
  const Case cases[] = {
      {{"search", "Alice"},
       {{"keyword", "Alice"},
        {"groups",
         {{{"heading", "联系人"}, {"results", {{{"name", "Alice"}, {"item_type", "contact"}, {"auto_id", "search_item_Alice"}}}}},
          {{"heading", "搜索网络结果"}, {"results", {{{"name", "搜索 Alice"}, {"item_type", "network"}, {"auto_id", ""}}}}}}}},
       nullptr, nullptr},
      {{"open", "--group", "测试群"}, {{"target", "测试群"}}, "opened",
       [](const json& e) { EXPECT_EQ(e["chat"], "测试群"); }},
      {{"send", "Alice", "今晚开会"}, {{"target", "Alice"}}, "sent",
       [](const json& e) {
         EXPECT_EQ(e["chat"], "Alice");
         EXPECT_EQ(e["text"], "今晚开会");
       }},
      {{"batch-send", "放假通知", "--to", "测试群", "--to", "项目群"}, {{"results", {{"测试群", true}, {"项目群", true}}}},
       "sent", [](const json& e) { EXPECT_EQ(e["text"], "放假通知"); }},
      {{"members", "测试群"}, {{"group", "测试群"}, {"members", {"Alice", "Bob"}}}, nullptr, nullptr},
      {{"nickname", "测试群"}, {{"group", "测试群"}, {"nickname", "Kesu"}}, nullptr, nullptr},
      {{"nickname", "测试群", "小K"}, {{"group", "测试群"}, {"nickname", "小K"}}, "nickname_set",
       [](const json& e) { EXPECT_EQ(e["nickname"], "小K"); }},
      {{"dnd", "测试群", "on"}, {{"group", "测试群"}, {"enabled", true}}, "toggle_set",
       [](const json& e) {
         EXPECT_EQ(e["toggle"], "消息免打扰");
         EXPECT_EQ(e["on"], true);
       }},
      {{"pin", "测试群", "off"}, {{"group", "测试群"}, {"enabled", false}}, nullptr, nullptr},  // already off
      {{"announce", "测试群", "--text", "周五停电"}, {{"group", "测试群"}}, "announcement_set",
       [](const json& e) { EXPECT_EQ(e["text"], "周五停电"); }},
      {{"announce", "测试群", "--markdown", "notice.md"}, {{"group", "测试群"}}, "announcement_set",
       [](const json& e) { EXPECT_NE(e["html"].get<std::string>().find("<table style="), std::string::npos); }},
  };
  for (const auto& c : cases) {
    // --json goes before the command here, while the unreachable test puts it last; both positions
    // have to work. The label below reads args[1], so a row needs at least two arguments.
    std::vector<std::string> args{"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const VexelRun run = folder.run(args, office());
    const std::string what = c.args[0] + " " + c.args[1];
    EXPECT_EQ(run.status, 0) << what << "\n" << run.out << run.err;
    // The whole object is compared, with ok added to the row's members, so an extra or missing
    // member fails as surely as a wrong value.
    json expected = c.members;
    expected["ok"] = true;
    EXPECT_EQ(run.json(), expected) << what << "\n" << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << what << ": one line, nothing else";
    if (c.event) {
      const auto events = run.events(c.event);
      // ASSERT leaves the test here, because back() on an empty list would be undefined. The rows
      // after a failing one are then not run.
      ASSERT_FALSE(events.empty()) << what;
      // Only the last matching event is checked. For batch-send that is one of several, which is
      // why its row checks the text shared by all recipients and not the chat.
      c.check_event(events.back());
    } else {
      EXPECT_TRUE(run.events("sent").empty() && run.events("toggle_set").empty()) << what;
    }
  }
}

TEST(VexelTool, FailuresEndWithStatusOneAndSayWhy) {
  VexelFolder folder;
  struct Case {
    std::vector<std::string> args;
    const char* error_kind;  // null: answered false, no error member
  };
  // Failures come in two shapes. With a null kind the object says ok false and has no error
  // member, as when a search finds nobody; otherwise error holds a kind and a non-empty message,
  // as for the blank target " ". Both end with status 1.
  const Case cases[] = {
      {{"search", "Nobody"}, nullptr},
      {{"open", "Nobody"}, "TargetNotFoundError"},
      {{"send", "Nobody", "hi"}, nullptr},
      {{"send", " ", "hi"}, "ValueError"},
      {{"members", "不存在的群"}, nullptr},
      {{"nickname", "不存在的群"}, nullptr},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const VexelRun run = folder.run(args, office());
    const std::string what = c.args[0] + " " + c.args[1];
    EXPECT_EQ(run.status, 1) << what << run.err;
    const json out = run.json();
    EXPECT_EQ(out["ok"], false) << what << run.out;
    if (c.error_kind) {
      EXPECT_EQ(out["error"]["kind"], c.error_kind) << what;
      EXPECT_FALSE(out["error"]["message"].get<std::string>().empty());
    } else {
      EXPECT_FALSE(out.contains("error")) << what;
    }
    // The reason goes to standard error even with --json, so a script can parse standard output
    // while a person still reads one line.
    EXPECT_EQ(run.err.rfind("vexel: ", 0), 0u) << what << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what << ": a one-line reason\n" << run.err;
    EXPECT_TRUE(run.events("sent").empty()) << what;
  }

  // One good and one unknown recipient: the results name both, 测试群 true and 没有这个群 false, and a
  // single false is enough to make ok false and the status 1. The message that did go out is not
  // taken back.
  const VexelRun batch = folder.run({"--json", "batch-send", "通知", "--to", "测试群", "--to", "没有这个群"}, office());
  EXPECT_EQ(batch.status, 1);
  // The parentheses around the json value are needed: the preprocessor doesn't treat braces as
  // grouping, so the commas inside would split the macro's arguments.
  EXPECT_EQ(batch.json(), (json{{"ok", false}, {"results", {{"测试群", true}, {"没有这个群", false}}}}));
  ASSERT_EQ(batch.events("sent").size(), 1u);
  EXPECT_EQ(batch.events("sent")[0]["chat"], "测试群");
}

TEST(VexelTool, WeChatThatCannotBeReachedIsStatusThree) {
  VexelFolder folder;
  // Two ways to be unreachable that must look the same to a script: a scenario whose WeChat isn't
  // running, and no scenario at all.
  for (const auto& scenario : {std::optional<json>(office(false)), std::optional<json>()}) {
    const VexelRun run = folder.run({"send", "Alice", "hi", "--json"}, scenario);
    EXPECT_EQ(run.status, 3) << run.err;
    const json out = run.json();
    EXPECT_EQ(out["ok"], false);
    EXPECT_EQ(out["error"]["kind"], "WeChatNotFoundError");
  }
}

TEST(VexelTool, PlainOutputAndVerboseLog) {
  VexelFolder folder;
  const VexelRun quiet = folder.run({"members", "测试群"}, office());
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "Alice\nBob\n");
  EXPECT_EQ(quiet.err, "") << "the library's log stays off the screen";

  const VexelRun verbose = folder.run({"--verbose", "send", "Alice", "到了"}, office());
  EXPECT_EQ(verbose.status, 0);
  EXPECT_EQ(verbose.out, "sent to Alice\n");
  // --verbose puts the log on standard error, so standard output above is still just the result
  // line. The search is for a substring, leaving whatever precedes the logger's name unchecked.
  EXPECT_NE(verbose.err.find("vexel.features.chat.chat_window - INFO - 搜索: Alice"), std::string::npos) << verbose.err;
}

}  // namespace

// This test stands outside the unnamed namespace but can still use office() and the names declared
// there, since they are visible in the rest of the same source file.
TEST(VexelTool, FilesAndHistory) {
  VexelFolder folder;
  folder.write("a.txt", "A");
  folder.write("b.txt", "B");
  const std::string a = (folder.path() / "a.txt").string();
  const std::string b = (folder.path() / "b.txt").string();
  json scenario = office();
  // Alice's chat gets four rows of three kinds; Bob gets none, which the "nothing found" check
  // below relies on.
  scenario["wechat"]["messages"] = {{"Alice",
                                     {{{"item", "time"}, {"name", "09:00"}},
                                      {{"item", "text"}, {"name", "早上好"}},
                                      {{"item", "system"}, {"name", "Alice 撤回了一条消息"}},
                                      {{"item", "text"}, {"name", "晚上见"}}}}};

  const VexelRun sent = folder.run({"--json", "send-file", "Alice", a, b, "--message", "附件"}, scenario);
  EXPECT_EQ(sent.status, 0) << sent.out << sent.err;
  EXPECT_EQ(sent.json(), (json{{"ok", true}, {"target", "Alice"}, {"files", {a, b}}}));
  // Both files and the accompanying message have to arrive as one event, not as one per file.
  ASSERT_EQ(sent.events("files_sent").size(), 1u);
  EXPECT_EQ(sent.events("files_sent")[0]["files"], (json{a, b}));
  EXPECT_EQ(sent.events("files_sent")[0]["text"], "附件");

  // Refused before WeChat is reached: nothing opened, no draft emptied.
  const std::string gone = (folder.path() / "gone.txt").string();
  // These are well-formed command lines with unusable values, hence status 1 and a ValueError
  // instead of status 2. In the first row a valid file precedes the missing one, so the whole list
  // must be checked before anything is sent. The messages are compared word for word.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--json", "send-file", "Alice", a, gone}, "File not found: " + gone},
      {{"--json", "send-file", "Alice", folder.path().string()}, "Not a regular file: " + folder.path().string()},
      {{"--json", "send-file", "Alice", a, "--message", "  "}, "message must not be empty"},
  };
  for (const auto& [args, message] : refused) {
    const VexelRun run = folder.run(args, scenario);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(run.json()["ok"], false);
    EXPECT_EQ(run.json()["error"], (json{{"kind", "ValueError"}, {"message", message}}));
    EXPECT_FALSE(run.transcript_written) << message << ": WeChat was touched";
  }

  const VexelRun history = folder.run({"--json", "history", "Alice", "--since", "all"}, scenario);
  EXPECT_EQ(history.status, 0) << history.out << history.err;
  const json out = history.json();
  EXPECT_EQ(out["target"], "Alice");
  std::vector<std::string> contents;
  for (const auto& m : out["messages"]) {
    contents.push_back(m["content"]);
    EXPECT_FALSE(m["time"].get<std::string>().empty()) << m;
  }
  // Four rows give three messages: the 09:00 time row is not returned as a message, while the
  // system notice is. The loop above also requires a non-empty time on each message.
  EXPECT_EQ(contents, (std::vector<std::string>{"早上好", "Alice 撤回了一条消息", "晚上见"})) << "oldest first";

  EXPECT_EQ(folder.run({"--json", "history", "Bob", "--since", "all"}, scenario).status, 1) << "nothing found";
  // Wrong usage, unlike an empty history, is status 2: an unknown --since word, a --max of zero,
  // and send-file with no file. Alice does have messages in this scenario, so the status can only
  // come from the arguments.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"history", "Alice", "--since", "month"},
                                               std::vector<std::string>{"history", "Alice", "--max", "0"},
                                               std::vector<std::string>{"send-file", "Alice"}}) {
    const VexelRun usage = folder.run(args, scenario);
    EXPECT_EQ(usage.status, 2) << args[0] << " " << args.back();
    EXPECT_FALSE(usage.transcript_written) << "usage errors never touch WeChat";
  }
}
