#include "campaign_world.h"

namespace campaign {

sim::DesktopScenario base_desktop() {
  sim::WeChatScenario w;
  // Tall enough to show every row.
  w.main_rect = {200, 20, 1200, 1060};
  w.contact("Alice").contact("Bob").contact("Ann").contact("Amy Chen").contact("Zoe Lin").contact("Tom Lee");
  w.group(OPS, {"Alice", "Bob"}).group(OPS_DUTY, {"Bob"}).group(TEAM, {"Alice"});
  const std::string greeting = std::string(" ") + GREETING;
  w.session(OPS, std::string(OPS) + " Alice: 早")
      .session(OPS_DUTY, std::string(OPS_DUTY) + " Bob: 在")
      .session(TEAM, std::string(TEAM) + " Alice: 收到")
      .session("Amy", "Amy" + greeting)
      .session("Tom", "Tom 在吗")
      .session("Tom", "Tom" + greeting)
      .session("Kim", "Kim" + greeting)
      .session("Ann", "Ann 在吗")
      .session("Ann", "Ann 好的")
      .session("Alice", "Alice 好的");
  w.friend_request("Zoe", ZOE_REQUEST).friend_request("Yan", YAN_REQUEST);
  w.message(OPS, "time", "09:00").message(OPS, "text", "早");
  w.message(OPS_DUTY, "time", "09:00").message(OPS_DUTY, "text", "在");

  sim::DesktopScenario desktop;
  desktop.wechat = std::move(w);
  desktop.windows.push_back({EDITOR, "OpusApp", "C:\\Program Files\\Microsoft Office\\WINWORD.EXE", true,
                             {0, 0, 1920, 1080}});
  return desktop;
}

}  // namespace campaign
