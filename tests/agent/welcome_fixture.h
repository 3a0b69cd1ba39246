#pragma once
// A WeChat for the welcome flows: a group with members, a greeting from
// someone who is not yet a friend, pending friend requests, and the worker's
// surroundings around it.
#include <string>
#include <vector>

#include "send_text_fixture.h"
#include "worker_wechat_fixture.h"

namespace agent_test {

inline constexpr const char* GREETING = "以上是打招呼的消息";
inline constexpr const char* GROUP = "测试群";

inline sim::WeChatScenario welcome_wechat() {
  sim::WeChatScenario w;
  w.contact("Alice").contact("Bob").contact("Tom");
  w.group(GROUP, {"Alice", "Bob"});
  w.session(GROUP, std::string(GROUP) + " Bob: 早上好")
      .session("Amy", std::string("Amy ") + GREETING)
      .session("Tom", "Tom 在吗");
  w.friend_request("Zoe", "Zoe 请求添加你为朋友 等待验证").friend_request("Yan", "Yan 我是Yan 等待验证");
  return w;
}

// Names of the transcript lines of one kind, by one member.
inline std::vector<std::string> transcript_names(sim::TestScene& scene, const std::string& event,
                                                 const std::string& member = "name") {
  std::vector<std::string> out;
  for (const auto& line : scene.transcript().of(event)) {
    const auto& value = line.at(member);
    out.push_back(value.is_string() ? value.get<std::string>() : value.dump());
  }
  return out;
}

}  // namespace agent_test
