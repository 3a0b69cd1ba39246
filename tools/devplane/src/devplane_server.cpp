#include "devplane_server.h"

#include <iostream>
#include <stdexcept>

#include "agent_api.h"
#include "common/log_text.h"
#include "dashboard_files.h"
#include "http_json.h"

namespace devplane {

ConnectionLimits DevplaneServer::default_limits() {
  ConnectionLimits limits;
  limits.request.max_body_bytes = MAX_BODY_BYTES;
  return limits;
}

DevplaneServer::DevplaneServer(Store& store, OperatorAccess access, const std::filesystem::path& dashboard,
                               ConnectionLimits limits)
    : access_(std::move(access)),
      engine_(limits.request.max_body_bytes),
      poller_(limits, [this](const ParsedRequest& request, const Peer& peer) { return answer(request, peer); }) {
  engine_.set_exception_handler([](const httplib::Request& request, httplib::Response& response, std::exception_ptr error) {
    // The path is the client's: escaped, it stays one line of the log.
    std::string what = "failed";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      what = std::string("failed: ") + e.what();
    } catch (...) {
    }
    std::cerr << text::escape_controls("kesu-devplane: " + request.method + " " + request.path + " " + what)
              << std::endl;
    reply_detail(response, 500, "internal error");
  });
  install_agent_api(engine_, store);
  install_operator_api(engine_, store, access_);
  install_dashboard(engine_, dashboard);
}

DevplaneServer::~DevplaneServer() { stop(); }

int DevplaneServer::bind(const std::string& host, int port) { return poller_.bind(host, port); }

void DevplaneServer::serve() { poller_.run(); }

bool DevplaneServer::serving() const { return poller_.running(); }

void DevplaneServer::stop() { poller_.stop(); }

Answer DevplaneServer::answer(const ParsedRequest& request, const Peer& peer) { return engine_.answer(request, peer); }

}  // namespace devplane
