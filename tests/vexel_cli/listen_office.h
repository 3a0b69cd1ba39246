#pragma once
// The simulated WeChat that `vexel listen` tests listen to, on virtual
// time: 测试群 (members Alice and Bob; the account is "Kesu" there) and
// 项目群 (Tom), each with its chat row. Tests add messages and events.
#include "common/json.h"

namespace vexel_cli_test {

inline jsonx::json two_group_office() {
  using jsonx::json;
  return json{{"virtual_time", true},
              {"wechat",
               {{"groups",
                 {{{"name", "测试群"}, {"members", {"Alice", "Bob"}}, {"my_nickname", "Kesu"}},
                  {{"name", "项目群"}, {"members", {"Tom"}}}}},
                {"sessions",
                 {{{"name", "测试群"}, {"text", "测试群 Bob: 早"}}, {{"name", "项目群"}, {"text", "项目群 Tom: 好"}}}},
                {"events", json::array()}}}};
}

}  // namespace vexel_cli_test
