// send_text on a UI Automation client without patterns or SetFocus (as
// Wine 10's is): no row says whether it is selected, so what the window
// shows decides, the open chat's title; where that cannot tell the chat
// asked for from another, nothing is typed. A search click that opens
// nothing is caught on either client.
#include <gtest/gtest.h>

#include "agent/command_dispatch.h"
#include "send_text_fixture.h"

namespace {

using agent_test::failure_of;
using agent_test::Failure;
using agent_test::sent;
using jsonx::json;
using Strings = std::vector<std::string>;

const sim::AutomationClient kFull{};
const sim::AutomationClient kBare = sim::AutomationClient::like_wine();

sim::DesktopScenario office(sim::AutomationClient client) {
  sim::WeChatScenario w;
  w.contact("Alice").contact("Bob").contact("Tom");
  w.group("测试群", {"Alice", "Bob"});
  w.session("Tom", "Tom 以上是打招呼的消息")  // a stranger's greeting, named like the friend Tom
      .session("Alice", "Alice 你好")
      .session("测试群", "测试群 Bob: 早")
      .session("Ann", "Ann 在吗")
      .session("Ann", "Ann 好的");
  sim::DesktopScenario desktop;
  desktop.wechat = w;
  desktop.automation = client;
  return desktop;
}

json session_payload(const std::string& target, int occurrence = 0) {
  return {{"target", target}, {"message", "收到"}, {"target_type", "session"}, {"session_occurrence", occurrence}};
}

// A person opens a chat by its row before the command runs.
void open_row(agent_test::WorkerWeChat& rig, const std::string& name, int occurrence = 0) {
  rig.scene.element(*rig.wechat().row_node(name, occurrence)).click(false, 0.0);
}

TEST(PatternlessSend, ContactsAndAGroupGetTheirTextsInTheirOwnChats) {
  agent_test::WorkerWeChat rig{office(kBare)};
  agent::execute_command("send_text", {{"target", "Alice"}, {"message", "开会了"}, {"targets", {"Alice", "Bob"}}});
  agent::execute_command("send_text", {{"target", "测试群"}, {"message", "周五聚餐"}, {"target_type", "group"}});
  EXPECT_EQ(sent(rig.wechat()), (Strings{"Alice#0: 开会了", "Bob#0: 开会了", "测试群#0: 周五聚餐"}));
  for (const char* chat : {"Alice", "Bob", "测试群"}) {
    EXPECT_EQ(rig.wechat().chat_window_of(chat), 0u) << chat << ": no click pair made a double click";
  }
}

TEST(PatternlessSend, SearchClickThatOpensNothingTypesNothing) {
  struct Case {
    const char* what;
    sim::AutomationClient client;
    const char* open_before;
    const char* target;
    bool row_goes_at_the_click;
    const char* why;
  };
  const Case cases[] = {
      {"another chat stays selected", kFull, "Alice", "Bob", false,
       "the chat selected before is still selected: session_item_Alice"},
      {"another chat's title stays", kBare, "Alice", "Bob", false, "the chat open is 'Alice'"},
      // Its row leaves the list as the click goes out: no row is selected
      // any more, and the title shows the chat still open.
      {"another chat stays, its row gone", kFull, "Alice", "Bob", true, "the chat open is 'Alice'"},
      // The friend Tom's result was clicked; the stranger's chat of that
      // name stays: only the popup, still open, shows that nothing happened.
      {"a namesake stays selected", kFull, "Tom", "Tom", false,
       "a chat of that name was open before and the search popup is still open: the click changed nothing"},
      {"a namesake's title stays", kBare, "Tom", "Tom", false,
       "a chat of that name was open before and the search popup is still open: the click changed nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    agent_test::WorkerWeChat rig{office(c.client)};
    open_row(rig, c.open_before);
    rig.wechat().search().faults.ignored_result_clicks = 1;
    if (c.row_goes_at_the_click) {
      sim::WeChat& wechat = rig.wechat();
      const std::string gone = c.open_before;
      rig.scene.once_input([&wechat](platform::WindowHandle, const std::string& kind) {
        return kind == "click" && wechat.search().popup_open();
      }, [&wechat, gone] { wechat.remove_row(gone, 0); });
    }
    const Failure failure = failure_of({{"target", c.target}, {"message", "机密报价"}});
    EXPECT_EQ(failure.kind, "RuntimeError");
    EXPECT_EQ(failure.message, std::string("the search result for '") + c.target + "' did not open its chat: " +
                                   c.why + "; nothing was typed");
    EXPECT_TRUE(rig.wechat().sent().empty());
    EXPECT_EQ(rig.wechat().input_text(), "");
  }
}

TEST(PatternlessSend, SessionRowIsVerifiedByTheOpenChatsTitle) {
  agent_test::WorkerWeChat rig{office(kBare)};
  open_row(rig, "Alice");
  agent::execute_command("send_text", session_payload("测试群"));
  EXPECT_EQ(sent(rig.wechat()), (Strings{"测试群#0: 收到"}));
  EXPECT_EQ(rig.wechat().chat_window_of("测试群"), 0u) << "the row was clicked once, not twice";
}

TEST(PatternlessSend, SessionRowThatCannotBeToldApartOrCheckedIsRefused) {
  struct Case {
    const char* what;
    const char* row;
    std::string title_id;
    bool row_ignores_clicks;
    const char* message;
  };
  const std::string title_id = sim::WeChatScenario{}.chat_title_id;
  const Case cases[] = {
      {"two rows named Ann", "Ann", title_id, false,
       "cannot verify session selection: 2 chat rows are named 'Ann' and WeChat shows no selection state to tell "
       "them apart"},
      {"a build without the title landmark", "测试群", "", false,
       "cannot verify session selection: the row offers no selection state and the open chat's title was not found"},
      {"a click that opens nothing", "测试群", title_id, true, "session did not become selected: 测试群"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::DesktopScenario desktop = office(kBare);
    desktop.wechat->chat_title_id = c.title_id;
    agent_test::WorkerWeChat rig{desktop};
    open_row(rig, "Alice");
    rig.wechat().row_node(c.row, 0)->ignores_clicks = c.row_ignores_clicks;
    const std::size_t selections = rig.scene.transcript().of("selected").size();
    const Failure failure = failure_of(session_payload(c.row));
    EXPECT_EQ(failure.kind, "RuntimeError");
    EXPECT_EQ(failure.message, c.message);
    EXPECT_TRUE(rig.wechat().sent().empty());
    if (std::string(c.row) == "Ann") {
      EXPECT_EQ(rig.scene.transcript().of("selected").size(), selections) << "refused before any click";
    }
  }
}

}  // namespace
