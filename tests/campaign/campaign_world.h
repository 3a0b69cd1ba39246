#pragma once
// The desktop every campaign run starts from: a WeChat whose people and
// groups invite mistakes (two chats named Tom, one a friend's and one a
// stranger's greeting; two friends' chats named Ann; a group whose name
// holds another's; contacts whose names hold a new friend's), beside the
// operator's editor, which covers the screen behind WeChat.
#include <string>

#include "platform/sim/wechat_scenario.h"

namespace campaign {

inline constexpr const char* EDITOR = "报价单.docx - Word";
inline constexpr const char* OPS = "运维群";
inline constexpr const char* OPS_DUTY = "运维群-值班";
inline constexpr const char* TEAM = "测试群";
inline constexpr const char* GREETING = "以上是打招呼的消息";

// The request rows of the two pending friend requests.
inline constexpr const char* ZOE_REQUEST = "Zoe 请求添加你为朋友 等待验证";
inline constexpr const char* YAN_REQUEST = "Yan 我是Yan 等待验证";

sim::DesktopScenario base_desktop();

}  // namespace campaign
