#pragma once
// The operator's API under /api/operator/, which the dashboard uses: read
// agents, commands with their results, events and the simulated WeChat's
// transcript; queue commands; change an agent's settings. Every request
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
};

void install_operator_api(httplib::Server& server, Store& store, const OperatorAccess& access);

}  // namespace devplane
