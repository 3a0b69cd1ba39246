// Sending files into a chat on the simulated client: the file list and an
// optional text are pasted and leave with one Enter; a missing file, a
// blank text and an unknown target each stop at their own point.
#include <gtest/gtest.h>

#include <stdexcept>

#include "chat_fixture.h"
#include "temp_dir.h"

namespace {

using vexel_test::ChatScene;
using vexel_test::TempDir;
using Strings = std::vector<std::string>;

struct Files {
  TempDir dir;
  std::string report = dir.file("周报.pdf");
  std::string sheet = dir.file("data.xlsx");
  Files() {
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
  EXPECT_EQ(lines[0]["files"], (nlohmann::ordered_json{files.report, files.sheet}));
  EXPECT_EQ(lines[0]["text"], "请查收");
  EXPECT_TRUE(chat.scene().transcript().of("sent").empty());
  EXPECT_TRUE(chat.minimised());
  EXPECT_TRUE(chat.log().has("INFO", "发送文件: [" + files.report + ", " + files.sheet + "]"));
  EXPECT_TRUE(chat.log().has("INFO", "文件已发送"));

  ASSERT_TRUE(chat.page().send_file_to("测试群", files.report, "group"));
  const auto second = chat.scene().transcript().of("files_sent");
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[1]["chat"], "测试群");
  EXPECT_EQ(second[1]["text"], "");
  EXPECT_TRUE(chat.log().has("INFO", "发送文件: " + files.report));
}

TEST(SendFile, AMissingFileOrABusyClipboardStopsBeforeAnythingIsPasted) {
  ChatScene chat;
  Files files;
  ASSERT_TRUE(chat.page().open_chat("Tom"));
  const std::string missing = files.dir.file("gone.txt");
  EXPECT_FALSE(chat.page().send_file({files.report, missing}, std::string("看看")));
  EXPECT_TRUE(chat.log().has("ERROR", "File not found: " + missing));

  chat.scene().desktop().clipboard().held_by_other = true;
  EXPECT_FALSE(chat.page().send_file(files.report));
  EXPECT_TRUE(chat.log().has("ERROR", "复制文件路径到剪贴板失败"));
  chat.scene().desktop().clipboard().held_by_other = false;

  // Whatever was pasted would leave with the next text.
  ASSERT_TRUE(chat.page().send_message("只有文字"));
  EXPECT_TRUE(chat.scene().transcript().of("files_sent").empty());
  EXPECT_EQ(chat.sent(), Strings{"Tom: 只有文字"});
}

TEST(SendFile, ABlankMessageFailsAfterTheFilesWerePastedAndPressesNoEnter) {
  ChatScene chat;
  Files files;
  ASSERT_TRUE(chat.page().open_chat("Tom"));
  try {
    chat.page().send_file(files.report, std::string(" \u3000 "));
    FAIL() << "a blank message was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "message must not be empty");
  }
  EXPECT_TRUE(chat.wechat().sent().empty());
  EXPECT_FALSE(chat.minimised());

  // The files sit in the input and leave with the next Enter.
  ASSERT_TRUE(chat.page().send_message("补上"));
  const auto lines = chat.scene().transcript().of("files_sent");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["files"], (nlohmann::ordered_json{files.report}));
}

TEST(SendFile, UnknownTargetOrNoOpenChatGivesFalseWithoutRaising) {
  ChatScene chat;
  Files files;
  EXPECT_FALSE(chat.page().send_file_to("Nobody", files.report));
  EXPECT_TRUE(chat.log().has("ERROR", "未找到目标聊天: 'Nobody'"));
  EXPECT_FALSE(chat.scene().desktop().clipboard().has(platform::clipboard_format::kHDrop))
      << "nothing was put on the clipboard";

  EXPECT_FALSE(chat.page().send_file(files.report)) << "no chat open, so no input";
  EXPECT_TRUE(chat.log().has("ERROR", "未找到聊天输入框"));
  EXPECT_TRUE(chat.wechat().sent().empty());
}

}  // namespace
