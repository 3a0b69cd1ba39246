#pragma once
// The endpoints under /api/agents/ that the worker calls: enrolment,
// heartbeat, claim, results, the auto-reply setting and the three event
// intakes.
namespace httplib {
class Server;
}

namespace devplane {

class Store;

void install_agent_api(httplib::Server& server, Store& store);

}  // namespace devplane
