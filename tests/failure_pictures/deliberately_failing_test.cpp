// A test on the simulated desktop that fails on purpose, so that its check
// (check_failure_pictures.py) can see what a failing test leaves behind. It
// is run only by that check: it is no part of the suite's pass or fail.
//
// It opens Alice's chat, sends a text there, looks at two other rows and
// then claims the text went to Bob. KESU_EXPECTED_CHAT=Alice makes the
// claim true, so the check can also see a passing run clear the pictures.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/desktop.h"
#include "platform/platform.h"
#include "support/sim_keys.h"
#include "support/sim_scene.h"

namespace {

using testsupport::press;

TEST(DeliberatelyFailing, ClaimsTheTextWentToBob) {
  sim::WeChatScenario s;
  s.session("Alice", "Alice 明天见").session("Bob", "Bob 收到").session("测试群", "测试群 Tom: 早上好");
  s.message("Alice", "text", "明天见");
  sim::TestScene scene(s);

  scene.element(*scene.wechat().row_node("Alice", 0)).click();
  scene.desktop().clipboard().put_text("你好 Alice，这是一条测试消息");
  press('V', true);
  press(platform::vk::kReturn);
  scene.element(*scene.wechat().row_node("测试群", 0)).click();
  scene.element(*scene.wechat().row_node("Bob", 0)).click();
  scene.element(*scene.wechat().row_node("Alice", 0)).click();

  const char* expected = std::getenv("KESU_EXPECTED_CHAT");
  ASSERT_EQ(scene.wechat().sent().size(), 1u);
  EXPECT_EQ(scene.wechat().sent()[0].chat, expected ? expected : "Bob");
}

}  // namespace
