// The simulated desktop drawn as a picture: what it shows of WeChat and the
// rest of the desktop, that it is the same for the same scene, that any
// text stays readable and valid, and the steps after which it is redrawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "common/text.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/sim/desktop_picture.h"
#include "platform/sim/picture_file.h"
#include "support/sim_keys.h"
#include "support/sim_scene.h"

namespace {

namespace fs = std::filesystem;

// Draws simulated scenes as SVG text and searches that text for the fragments a viewer would see.
// Most scenes start from the two chats built here, and a shared helper then sends a message by
// click, paste and Enter. Those three inputs are also what the later tests count: the desktop
// tells its observers of each one as a step, and the picture file is rewritten after each.
sim::WeChatScenario two_chats() {
  sim::WeChatScenario s;
  s.session("Alice", "Alice 明天见 09:12").session("测试群", "测试群 Bob: 早上好");
  s.message("Alice", "time", "昨天 18:00").message("Alice", "text", "明天见");
  return s;
}

using testsupport::press;

// Opens Alice's chat with a click on her row and sends `text` through the
// clipboard, as the agent does.
void send_to_alice(sim::TestScene& scene, const std::string& text) {
  // The click opens the chat and leaves its input focused, so the paste and the Enter that follow
  // need no click of their own. The clipboard has to be filled before Ctrl+V.
  scene.element(*scene.wechat().row_node("Alice", 0)).click();
  scene.desktop().clipboard().put_text(text);
  press('V', true);
  press(platform::vk::kReturn);
}

std::string rect_of(const platform::Rect& r, const std::string& fill) {
  std::ostringstream out;
  // Attribute order and spacing must match the drawn text exactly. The string stops after the
  // fill, so further attributes may follow.
  out << "<rect x=\"" << r.left << "\" y=\"" << r.top << "\" width=\"" << r.width() << "\" height=\"" << r.height()
      << "\" fill=\"" << fill << "\"";
  return out.str();
}

// Counts by restarting one byte after each hit, so overlapping matches would count as well.
int count_of(const std::string& svg, const std::string& part) {
  int count = 0;
  for (auto at = svg.find(part); at != std::string::npos; at = svg.find(part, at + 1)) ++count;
  return count;
}

std::string circle_at(platform::Point p) {
  // Left open after the centre, so the caller can add the radius it expects.
  return "<circle cx=\"" + std::to_string(p.x) + "\" cy=\"" + std::to_string(p.y) + "\"";
}

TEST(DesktopPicture, ShowsWeChatWithTheSentTextTheSelectionAndThePointer) {
  sim::TestScene scene(two_chats());
  send_to_alice(scene, "你好，Alice & Bob");
  const std::string svg = sim::desktop_svg(scene.desktop(), "after the send");

  // Chinese is drawn with a CJK font; the band carries the caption.
  EXPECT_NE(svg.find("font-family=\"'Noto Sans CJK SC'"), std::string::npos);
  EXPECT_NE(svg.find(">after the send</text>"), std::string::npos);
  // Alice's chat is open with the message history and the sent text, and
  // her row shows it.
  EXPECT_NE(svg.find(">昨天 18:00</text>"), std::string::npos);
  EXPECT_NE(svg.find(">明天见</text>"), std::string::npos);
  // The ampersand is looked for in its escaped form. Two hits also mean that the input no longer
  // shows the text once it is sent.
  EXPECT_EQ(count_of(svg, ">你好，Alice &amp; Bob</text>"), 2) << "the bubble of the sent text and Alice's row";
  EXPECT_NE(svg.find(">Alice</text>"), std::string::npos) << "the open chat's title or row";
  EXPECT_NE(svg.find(">测试群</text>"), std::string::npos);
  // The row's name starts with the chat's name; the preview is drawn without it.
  EXPECT_NE(svg.find(">Bob: 早上好</text>"), std::string::npos) << "the other row's preview";
  // Alice's row is the selected one, not the group's.
  EXPECT_NE(svg.find(rect_of(scene.wechat().row_node("Alice", 0)->rect, "#c9c9c9")), std::string::npos);
  // The same rectangle with the selection colour must be missing for the other row, or the colour
  // would prove nothing.
  EXPECT_EQ(svg.find(rect_of(scene.wechat().row_node("测试群", 0)->rect, "#c9c9c9")), std::string::npos);
  // The pointer and the last press are where the click was, and WeChat is
  // in front with the chat input focused.
  const platform::Point clicked = scene.wechat().row_node("Alice", 0)->rect.center();
  EXPECT_NE(svg.find(circle_at(clicked) + " r=\"11\""), std::string::npos) << "the last press";
  EXPECT_NE(svg.find("<path d=\"M" + std::to_string(clicked.x) + " " + std::to_string(clicked.y)), std::string::npos)
      << "the pointer";
  EXPECT_NE(svg.find(">▶ 微信 · Weixin.exe</text>"), std::string::npos);
  EXPECT_NE(svg.find("focus: EditControl &quot;chat_input_field&quot;"), std::string::npos);
}

TEST(DesktopPicture, SameSceneGivesTheSameBytes) {
  sim::WeChatScenario scenario = two_chats();
  std::string first, second, again;
  {
    sim::TestScene scene(scenario);
    send_to_alice(scene, "一样");
    first = sim::desktop_svg(scene.desktop(), "c");
    // Drawing twice without any input in between shows that drawing does not change the scene.
    again = sim::desktop_svg(scene.desktop(), "c");
  }
  {
    // A second scene has other node ids, handles and clipboard history.
    sim::TestScene other(sim::WeChatScenario{});
    sim::TestScene scene(scenario);
    send_to_alice(scene, "一样");
    second = sim::desktop_svg(scene.desktop(), "c");
  }
  EXPECT_EQ(first, again);
  EXPECT_EQ(first, second);
}

TEST(DesktopPicture, AnyTextStaysEscapedAndValid) {
  sim::WeChatScenario s;
  // Mixes markup, quotes, control characters and bytes that are not valid UTF-8. The spaces after
  // the escapes matter: a hex escape runs on through every hex digit, so the last one would
  // swallow the e of the closing word.
  s.session("Eve", std::string("Eve <b>x</b> \"q\" & \x01\x1b bell \xff\xfe end"));
  sim::TestScene scene(s);
  scene.element(*scene.wechat().row_node("Eve", 0)).click();
  scene.desktop().clipboard().put_text("line one\nline <two>");
  // There is no Enter here: the two lines must remain in the input to be drawn there.
  press('V', true);
  const std::string svg = sim::desktop_svg(scene.desktop(), "caption <with> & \x02");

  EXPECT_TRUE(text::is_valid_utf8(svg));
  // The line feed is the one control character the picture may contain.
  for (unsigned char c : svg) EXPECT_FALSE(c < 0x20 && c != '\n') << "control character " << int(c);
  EXPECT_EQ(svg.find("<b>"), std::string::npos);
  EXPECT_NE(svg.find("&lt;b&gt;x&lt;/b&gt; &quot;q&quot; &amp;"), std::string::npos);
  EXPECT_NE(svg.find(">line one</text>"), std::string::npos) << "the input shows its lines";
  EXPECT_NE(svg.find(">line &lt;two&gt;</text>"), std::string::npos);
  // The control character in the caption is replaced by U+FFFD, not dropped.
  EXPECT_NE(svg.find("caption &lt;with&gt; &amp; \uFFFD"), std::string::npos);
}

TEST(DesktopPicture, LongChatListDrawsTheRowsInViewOnly) {
  sim::WeChatScenario s;
  for (int i = 0; i < 500; ++i) s.session("Chat" + std::to_string(i), "Chat" + std::to_string(i) + " 消息");
  sim::TestScene scene(s);
  const std::string svg = sim::desktop_svg(scene.desktop());
  EXPECT_NE(svg.find(">Chat0</text>"), std::string::npos);
  // The search includes the closing tag, so names such as Chat200 cannot match by accident.
  EXPECT_EQ(svg.find(">Chat20</text>"), std::string::npos) << "rows below the window are not drawn";
  EXPECT_EQ(svg.find(">Chat499</text>"), std::string::npos);
}

TEST(DesktopPicture, OtherProgramsAreLabelledFramesAndHiddenWindowsAreNamed) {
  sim::DesktopScenario scenario;
  sim::WeChatScenario wechat;
  wechat.hidden_to_tray = true;
  scenario.wechat = wechat;
  scenario.windows.push_back({"无标题 - 记事本", "Notepad", "C:\\Windows\\notepad.exe", true, {300, 200, 900, 700}});
  sim::TestScene scene(scenario);
  const std::string svg = sim::desktop_svg(scene.desktop());
  EXPECT_NE(svg.find(">无标题 - 记事本</text>"), std::string::npos);
  // Just the file name of the program's path is drawn.
  EXPECT_NE(svg.find(">notepad.exe</text>"), std::string::npos);
  EXPECT_NE(svg.find("hidden: 微信 · Weixin.exe"), std::string::npos);
  EXPECT_EQ(svg.find(">通讯录</text>"), std::string::npos) << "nothing of the hidden main window is drawn";
}

// --- Steps ---

struct StepLog {
  // The observer refers to this object, and the destructor unregisters it through the desktop.
  // Declare a log after its scene, so that it goes first.
  explicit StepLog(sim::Desktop& desktop) : desktop(desktop) {
    id = desktop.add_step_observer([this](const std::string& step) { steps.push_back(step); });
  }
  ~StepLog() { desktop.remove_step_observer(id); }
  sim::Desktop& desktop;
  int id;
  std::vector<std::string> steps;
};

TEST(DesktopSteps, EachInputIsOneStepSeenAfterItsReactions) {
  sim::WeChatScenario s = two_chats();
  sim::ScenarioEvent arrival;
  arrival.at = 3.0;
  arrival.kind = "message";
  arrival.chat = "测试群";
  arrival.text = "在吗";
  s.event(arrival);
  sim::TestScene scene(s);
  StepLog log(scene.desktop());
  // A count this scene cannot reach, so an observer that never saw the Enter step is told apart
  // from one that saw nothing sent.
  std::size_t sent_when_enter_seen = 99;
  scene.desktop().add_step_observer([&](const std::string& step) {
    if (step == "key Enter") sent_when_enter_seen = scene.wechat().sent().size();
  });

  send_to_alice(scene, "hi");
  const platform::Point row = scene.wechat().row_node("Alice", 0)->rect.center();
  // Selects through the element's pattern, without the pointer, so the step reads as a selection
  // and not as a click.
  scene.element(*scene.wechat().row_node("测试群", 0)).selection_item()->select();
  // The arrival is due at 3.0, so advancing by 3.5 passes it however much time the inputs above
  // took. The sync then brings it in as the scene change.
  scene.clock().advance(3.5);
  scene.desktop().sync();
  platform::desktop().unicode_key_event(U'好', false);
  platform::desktop().unicode_key_event(U'好', true);

  // Rows are named as they read when the input came: the click still shows Alice's old preview,
  // and the selection comes before the new message.
  const std::vector<std::string> expected = {
      "click (" + std::to_string(row.x) + ", " + std::to_string(row.y) + ") on ListItemControl \"Alice 明天见 09:12\"",
      "key Ctrl+V", "key Enter", "select ListItemControl \"测试群 Bob: 早上好\"", "scene change", "type \"好\""};
  EXPECT_EQ(log.steps, expected) << "modifiers, key releases and pointer moves are no steps of their own";
  EXPECT_EQ(sent_when_enter_seen, 1u) << "the step is told once WeChat has sent";
}

TEST(PictureFile, RewrittenAfterEachInputAndNeverHalfWritten) {
  // The random suffix keeps runs that share the temporary folder apart.
  const fs::path dir = fs::temp_directory_path() / ("kesu-picture-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const fs::path path = dir / "desktop.svg";
  auto read = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  {
    sim::TestScene scene(two_chats());
    sim::PictureFile picture(scene.desktop(), path.string());
    EXPECT_EQ(picture.writes(), 1) << "written when attached";
    const std::string at_start = read();
    EXPECT_NE(at_start.find(" start</text>"), std::string::npos);

    send_to_alice(scene, "看这里");
    // One write on attaching plus one each for the click, Ctrl+V and Enter: 1 + 3 = 4.
    EXPECT_EQ(picture.writes(), 4);
    const std::string after = read();
    EXPECT_NE(after.find(">看这里</text>"), std::string::npos);
    // The caption names the latest step.
    EXPECT_NE(after.find("key Enter</text>"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "desktop.tmp"));
  }
  // Runs after the inner scope has ended, when the picture and its scene are gone and can no
  // longer write here.
  fs::remove_all(dir);
}

TEST(PictureFile, AnUnwritablePictureLeavesTheDesktopWorking) {
  sim::TestScene scene(two_chats());
  sim::PictureFile picture(scene.desktop(), "/nonexistent-folder/desktop.svg");
  send_to_alice(scene, "照常");
  // Failed writes are not counted, and none of them may disturb the send.
  EXPECT_EQ(picture.writes(), 0);
  // Stops the test here if nothing was sent, before the first entry is read.
  ASSERT_EQ(scene.wechat().sent().size(), 1u);
  EXPECT_EQ(scene.wechat().sent()[0].text, "照常");
}

}  // namespace
