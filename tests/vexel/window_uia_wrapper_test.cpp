#include "vexel/core/uia_wrapper.h"

#include <gtest/gtest.h>

#include "connection_fixture.h"
#include "support/sim_scene.h"
#include "vexel/core/errors.h"

namespace {

using sim::ControlType;
using vexel_test::LibraryLog;

// A window with a small form: a toolbar of buttons, an edit, a list, and a
// chain of panes that reaches past the search depth.
class FormScene {
 public:
  FormScene() : scene_(sim::DesktopScenario{}), window_(sim::add_window(scene_.desktop(), "表单", {100, 100, 900, 700})) {
    auto guard = scene_.desktop().lock();
    sim::Node& root = *window_.root;
    sim::Node& bar = root.add(ControlType::ToolBar, "工具栏", "tools", "mmui::XToolBar").at({100, 100, 900, 140});
    bar.add(ControlType::Button, "发送", "send_btn", "mmui::XButton").at({110, 105, 170, 135}).on_click =
        [this](sim::Node&) { ++sends_; };
    bar.add(ControlType::Button, "取消", "", "mmui::XButton").at({180, 105, 240, 135});
    edit_ = &root.add(ControlType::Edit, "输入", "input", "mmui::XTextEdit").at({110, 150, 890, 200}).with_value("");
    edit_->focusable = true;
    sim::Node& list = root.add(ControlType::List, "列表", "items", "mmui::XTableView").at({110, 210, 890, 600});
    for (const char* name : {"甲", "乙", "丙"}) list.add(ControlType::ListItem, name).at({110, 210, 890, 250});
    sim::Node* deep = &root;
    for (int depth = 1; depth <= 11; ++depth) {
      deep = &deep->add(ControlType::Pane, "层" + std::to_string(depth), "", "Layer").at({100, 650, 900, 700});
    }
  }

  sim::TestScene& scene() { return scene_; }
  platform::WindowHandle hwnd() const { return window_.handle; }
  sim::Node& edit() { return *edit_; }
  int sends() const { return sends_; }

 private:
  sim::TestScene scene_;
  sim::Window& window_;
  sim::Node* edit_ = nullptr;
  int sends_ = 0;
};

TEST(UIAWrapper, BindsToTheWindowElementOrSaysWhichHandleHasNone) {
  LibraryLog log;
  FormScene form;
  vexel::UIAWrapper wrapper(form.hwnd());
  EXPECT_EQ(wrapper.root().name(), "表单");
  EXPECT_TRUE(log.has("DEBUG", "已绑定窗口: 表单"));

  // A message-only window has no element; neither has a stale handle.
  auto& tray_msg = vexel_test::add_program_window(form.scene().desktop(), "C:\\x.exe", "Msg", "", false);
  form.scene().desktop().window(tray_msg.handle)->root.reset();
  for (platform::WindowHandle h : {tray_msg.handle, platform::WindowHandle{0}, platform::WindowHandle{0x999990}}) {
    vexel::UIAWrapper unbound;
    try {
      unbound.bind(h);
      ADD_FAILURE() << "bound " << h;
    } catch (const vexel::ControlNotFoundError& e) {
      EXPECT_EQ(e.what(), "无法从句柄 " + std::to_string(h) + " 获取 UIAutomation 控件");
    }
  }
}

TEST(UIAWrapper, FindControlMatchesGivenPropertiesWithinTheSearchDepth) {
  LibraryLog log;
  FormScene form;
  vexel::UIAWrapper wrapper(form.hwnd());
  struct Case {
    const char* what;
    vexel::ControlQuery query;
    std::string found_name;  // empty: not found
    std::string error;
    double waited;
  };
  const std::vector<Case> cases = {
      {"type and name", {.control_type = "Button", .name = "取消"}, "取消", "", 0},
      {"automation id alone", {.automation_id = "send_btn"}, "发送", "", 0},
      {"class and type", {.control_type = "Edit", .class_name = "mmui::XTextEdit"}, "输入", "", 0},
      {"unknown type means any", {.control_type = "Gadget", .name = "列表"}, "列表", "", 0},
      {"the tenth level is searched", {.name = "层10"}, "层10", "", 0},
      {"the eleventh is not", {.name = "层11", .timeout = 1.5}, "",
       "控件未找到: type=Control, name=层11, class=, id=", 1.5},
      {"wrong type for the name",
       {.control_type = "Edit", .name = "发送"},
       "",
       "控件未找到: type=Edit, name=发送, class=, id=",
       5.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double before = form.scene().elapsed();
    if (!c.found_name.empty()) {
      EXPECT_EQ(wrapper.find_control(c.query).name(), c.found_name);
    } else {
      try {
        wrapper.find_control(c.query);
        ADD_FAILURE() << "found";
      } catch (const vexel::ControlNotFoundError& e) {
        EXPECT_EQ(e.what(), c.error);
      }
    }
    EXPECT_NEAR(form.scene().elapsed() - before, c.waited, 1e-9);
  }
}

TEST(UIAWrapper, FindAllControlsGivesTheChildrenOfTheFirstMatch) {
  LibraryLog log;
  FormScene form;
  vexel::UIAWrapper wrapper(form.hwnd());

  std::vector<std::string> names;
  for (const auto& e : wrapper.find_all_controls({.control_type = "List", .automation_id = "items"})) {
    names.push_back(e.name());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"甲", "乙", "丙"}));

  const double before = form.scene().elapsed();
  EXPECT_TRUE(wrapper.find_all_controls({.control_type = "List", .name = "没有"}).empty());
  EXPECT_NEAR(form.scene().elapsed() - before, 5.0, 1e-9);
}

TEST(UIAWrapper, ClickAndKeysReportFailureInsteadOfRaising) {
  LibraryLog log;
  FormScene form;
  vexel::UIAWrapper wrapper(form.hwnd());

  EXPECT_TRUE(wrapper.click(wrapper.find_control({.name = "发送"})));
  EXPECT_EQ(form.sends(), 1);
  EXPECT_TRUE(log.has("DEBUG", "已点击控件: 发送"));

  const auto edit = wrapper.find_control({.control_type = "Edit"});
  EXPECT_TRUE(wrapper.send_keys(edit, "一二三四五六七八九十abcdefghijKLM"));
  EXPECT_EQ(edit.value_pattern()->value(), "一二三四五六七八九十abcdefghijKLM");
  EXPECT_TRUE(log.has("DEBUG", "已发送按键到控件: 一二三四五六七八九十abcdefghij..."));

  {
    auto guard = form.scene().desktop().lock();
    form.edit().remove();
  }
  EXPECT_FALSE(wrapper.click(edit));
  EXPECT_FALSE(wrapper.send_keys(edit, "x"));
  EXPECT_EQ(log.starting_with("ERROR", "点击控件失败: ").size(), 1u);
  EXPECT_EQ(log.starting_with("ERROR", "发送按键失败: ").size(), 1u);
}

TEST(UIAWrapper, NodeCountIsCappedAndStopsBelowDepthFour) {
  struct Case {
    const char* what;
    std::function<void(sim::Node&)> build;
    int count;
  };
  const std::vector<Case> cases = {
      {"root alone", [](sim::Node&) {}, 1},
      {"two panes", [](sim::Node& r) { r.add(ControlType::Pane); r.add(ControlType::Pane); }, 3},
      {"a chain of six: depths 0 to 4 counted",
       [](sim::Node& r) {
         sim::Node* n = &r;
         for (int i = 0; i < 6; ++i) n = &n->add(ControlType::Pane);
       },
       5},
      {"thirty children: cut at twenty",
       [](sim::Node& r) {
         for (int i = 0; i < 30; ++i) r.add(ControlType::Button);
       },
       20},
      {"an unreadable node counts alone",
       [](sim::Node& r) {
         sim::Node& bad = r.add(ControlType::Pane);
         for (int i = 0; i < 3; ++i) bad.add(ControlType::Button);
         bad.unreadable = true;
       },
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::TestScene scene{sim::DesktopScenario{}};
    auto& window = sim::add_window(scene.desktop(), "计数", {0, 0, 100, 100});
    c.build(*window.root);
    EXPECT_EQ(vexel::count_uia_nodes(uia::from_handle(window.handle)), c.count);
  }
}

}  // namespace
