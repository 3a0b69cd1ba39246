#pragma once
// The development control plane's HTTP server: the agent protocol, the
// operator API and the dashboard on one address. Requests are read whole
// within fixed limits before a route sees them (connection_poller.h).
#include <filesystem>
#include <memory>
#include <string>

#include "connection_poller.h"
#include "operator_api.h"
#include "request_engine.h"

namespace devplane {

class Store;

// The largest request body, chunked or not.
inline constexpr std::size_t MAX_BODY_BYTES = 1024 * 1024;

class DevplaneServer {
 public:
  DevplaneServer(Store& store, OperatorAccess access, const std::filesystem::path& dashboard,
                 ConnectionLimits limits = default_limits());
  ~DevplaneServer();
  DevplaneServer(const DevplaneServer&) = delete;
  DevplaneServer& operator=(const DevplaneServer&) = delete;

  static ConnectionLimits default_limits();

  // Binds `host`; port 0 takes a free one. Returns the port, or throws.
  int bind(const std::string& host, int port);
  // Serves until stop(); returns then.
  void serve();
  // True once serve() accepts connections.
  bool serving() const;
  // May be called from any thread.
  void stop();

  // The routes alone, for a request already read: what serve() does with
  // each one.
  Answer answer(const ParsedRequest& request, const Peer& peer);

 private:
  OperatorAccess access_;
  RequestEngine engine_;
  ConnectionPoller poller_;
};

}  // namespace devplane
