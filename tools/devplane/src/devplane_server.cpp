#include "devplane_server.h"

#include <httplib.h>

#include <iostream>
#include <stdexcept>

#include "agent_api.h"
#include "dashboard_files.h"
#include "http_json.h"

namespace devplane {

namespace {
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
}  // namespace

DevplaneServer::DevplaneServer(Store& store, OperatorAccess access, const std::filesystem::path& dashboard)
    : access_(std::move(access)), server_(std::make_unique<httplib::Server>()) {
  server_->set_payload_max_length(kMaxBodyBytes);
  server_->set_tcp_nodelay(true);
  // Idle kept-alive connections hold up a stop only this long.
  server_->set_keep_alive_timeout(1);
  server_->set_exception_handler([](const httplib::Request& request, httplib::Response& response, std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      std::cerr << "kesu-devplane: " << request.method << " " << request.path << " failed: " << e.what() << std::endl;
    } catch (...) {
      std::cerr << "kesu-devplane: " << request.method << " " << request.path << " failed" << std::endl;
    }
    reply_detail(response, 500, "internal error");
  });
  install_agent_api(*server_, store);
  install_operator_api(*server_, store, access_);
  install_dashboard(*server_, dashboard);
}

DevplaneServer::~DevplaneServer() { stop(); }

int DevplaneServer::bind(const std::string& host, int port) {
  const int bound = port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
  if (bound <= 0) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
  return bound;
}

void DevplaneServer::serve() { server_->listen_after_bind(); }

bool DevplaneServer::serving() const { return server_->is_running(); }

void DevplaneServer::stop() { server_->stop(); }

}  // namespace devplane
