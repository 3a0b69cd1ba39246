#pragma once
// The development control plane's HTTP server: the agent protocol, the
// operator API and the dashboard on one address.
#include <filesystem>
#include <memory>
#include <string>

#include "operator_api.h"

namespace httplib {
class Server;
}

namespace devplane {

class Store;

class DevplaneServer {
 public:
  DevplaneServer(Store& store, OperatorAccess access, const std::filesystem::path& dashboard);
  ~DevplaneServer();
  DevplaneServer(const DevplaneServer&) = delete;
  DevplaneServer& operator=(const DevplaneServer&) = delete;

  // Binds `host`; port 0 takes a free one. Returns the port, or throws.
  int bind(const std::string& host, int port);
  // Serves until stop(); returns then.
  void serve();
  // True once serve() accepts connections.
  bool serving() const;
  // May be called from any thread.
  void stop();

 private:
  OperatorAccess access_;
  std::unique_ptr<httplib::Server> server_;
};

}  // namespace devplane
