#pragma once
// The operator's API under /api/operator/, which the dashboard uses: read
// agents, commands with their results, events, the simulated WeChat's
// transcript and the picture of its desktop; queue commands; change an agent's settings. Every request
// carries the operator token as a bearer token.
#include <filesystem>
#include <string>

namespace httplib {
class Server;
}

namespace devplane {

class Store;

struct OperatorAccess {
  std::string token;
  // The transcript to serve read-only; empty when there is none.
  std::filesystem::path transcript;
  // The simulated desktop's picture (SVG) to serve read-only; empty when
  // there is none.
  std::filesystem::path picture;
};

void install_operator_api(httplib::Server& server, Store& store, const OperatorAccess& access);

}  // namespace devplane
