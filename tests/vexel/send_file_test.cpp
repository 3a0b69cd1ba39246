// Sending files into a chat on the simulated client: the file list and an
// optional text are pasted and leave with one Enter; a path that is not a
// file and a blank text are refused before the chat is touched; an unknown
// target and a busy clipboard stop at their own point.
#include <gtest/gtest.h>

#include <stdexcept>

#include "chat_fixture.h"
#include "temp_dir.h"

namespace {

using vexel_test::ChatScene;
using vexel_test::TempDir;
using Strings = std::vector<std::string>;

// The folder must stay the first member: the initialisers of the two paths call dir.file, and
// members are built in the order of declaration.
struct Files {
  TempDir dir;
  std::string report = dir.file("周报.pdf");
  std::string sheet = dir.file("data.xlsx");
  Files() {
    // The contents do not matter to the tests; the paths just have to name regular files.
    vexel_test::write_bytes(report, "%PDF");
    vexel_test::write_bytes(sheet, "PK");
  }
};

TEST(SendFile, FilesAndTheTrimmedMessageLeaveWithOneEnter) {
  ChatScene chat;
  Files files;
  ASSERT_TRUE(chat.page().send_file_to("Tom", {files.report, files.sheet}, "contact", std::string("  请查收\n")));

  const auto lines = chat.scene().transcript().of("files_sent");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["chat"], "Tom");
  // Two strings in braces make a JSON array here, so the order of the files is compared as well.
  EXPECT_EQ(lines[0]["files"], (nlohmann::ordered_json{files.report, files.sheet}));
  EXPECT_EQ(lines[0]["text"], "请查收");
  // The text went out together with the files, so it must not show up as a message of its own too.
  EXPECT_TRUE(chat.scene().transcript().of("sent").empty());
  EXPECT_TRUE(chat.minimised());
  EXPECT_TRUE(chat.log().has("INFO", "发送文件: [" + files.report + ", " + files.sheet + "]"));
  EXPECT_TRUE(chat.log().has("INFO", "文件已发送"));

  // A single path is accepted without a list and is logged without brackets. No message is given,
  // which is allowed and leaves the text empty.
  ASSERT_TRUE(chat.page().send_file_to("测试群", files.report, "group"));
  const auto second = chat.scene().transcript().of("files_sent");
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[1]["chat"], "测试群");
  EXPECT_EQ(second[1]["text"], "");
  EXPECT_TRUE(chat.log().has("INFO", "发送文件: " + files.report));
}

// What the user was typing in the chat input.
void type_draft(ChatScene& chat, const std::string& text) {
  // The value is set directly in the client's tree, under the desktop lock, so the draft gets
  // there without touching the clipboard.
  auto guard = chat.scene().desktop().lock();
  chat.wechat().main_root()->find_by_id(chat.wechat().scenario().chat_input_id)->value = text;
}

TEST(SendFile, WhatCannotBeSentIsRefusedBeforeTheDraftIsTouched) {
  ChatScene chat;
  Files files;
  ASSERT_TRUE(chat.page().open_chat("Tom"));
  type_draft(chat, "写了一半的话");
  const std::string missing = files.dir.file("gone.txt");
  // Joining an empty name gives the path of the folder itself, which exists but is not a regular
  // file.
  const std::string folder = files.dir.file("");
  struct Case {
    Strings paths;
    std::string logged;
  } cases[] = {
      {{files.report, missing}, "File not found: " + missing},
      {{folder}, "Not a regular file: " + folder},
      {{}, "no files to send"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(chat.page().send_file(c.paths, std::string("看看"))) << c.logged;
    EXPECT_TRUE(chat.log().has("ERROR", c.logged));
    // Alice is not the open chat, so the later check that Tom is still open shows that the paths
    // are tested before any search.
    EXPECT_FALSE(chat.page().send_file_to("Alice", c.paths)) << c.logged;
  }
  try {
    // A blank message raises, while a bad path only gives false. The full-width space counts as
    // blank.
    chat.page().send_file(files.report, std::string(" \u3000 "));
    ADD_FAILURE() << "a blank message was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "message must not be empty");
  }
  // An empty message that is passed in is an error; leaving the message out is not.
  EXPECT_THROW(chat.page().send_file_to("Alice", files.report, "contact", std::string("")), std::invalid_argument);

  EXPECT_EQ(chat.wechat().input_text(), "写了一半的话") << "the draft is as the user left it";
  EXPECT_EQ(chat.wechat().open_chat()->first, "Tom") << "no other chat was opened";
  ASSERT_TRUE(chat.page().send_message("只有文字"));
  EXPECT_TRUE(chat.scene().transcript().of("files_sent").empty()) << "nothing was pasted to leave with it";

  // The path is valid this time, so the false below comes from the clipboard alone.
  chat.scene().desktop().clipboard().held_by_other = true;
  EXPECT_FALSE(chat.page().send_file(files.report));
  EXPECT_TRUE(chat.log().has("ERROR", "复制文件路径到剪贴板失败"));
}

TEST(SendFile, UnknownTargetOrNoOpenChatGivesFalseWithoutRaising) {
  ChatScene chat;
  Files files;
  EXPECT_FALSE(chat.page().send_file_to("Nobody", files.report));
  EXPECT_TRUE(chat.log().has("ERROR", "未找到目标聊天: 'Nobody'"));
  // The file list format is still absent, which shows that the chat is looked up before the paths
  // are copied.
  EXPECT_FALSE(chat.scene().desktop().clipboard().has(platform::clipboard_format::kHDrop))
      << "nothing was put on the clipboard";

  EXPECT_FALSE(chat.page().send_file(files.report)) << "no chat open, so no input";
  EXPECT_TRUE(chat.log().has("ERROR", "未找到聊天输入框"));
  EXPECT_TRUE(chat.wechat().sent().empty());
}

}  // namespace
