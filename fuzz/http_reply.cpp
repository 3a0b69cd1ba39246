// Any reply a server can send (status line, headers, body, framing) to the
// requests of the worker's control-plane client and of the AI client, over
// a real connection through the platform's HTTP session: each request ends
// with what it relies on, or a failure of the kind its caller handles, and
// no failure message carries the AI key. The input's first byte picks the
// request, the rest is the reply.
#include <mutex>
#include <stdexcept>
#include <string>

#include "../tests/support/raw_http_peer.h"
#include "agent/command_queue.h"
#include "agent/control_plane.h"
#include "support/fuzz_support.h"
#include "vexel/ai/ai_client.h"

namespace {

using testsupport::RawHttpPeer;

constexpr const char* API_KEY = "sk-fuzz-0123456789abcdef";
constexpr double TIMEOUT_SECONDS = 2.0;

// The reply the peer sends next.
class Script {
 public:
  void set(std::string reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }
  std::string get() {
    std::lock_guard lock(mutex_);
    return reply_;
  }

 private:
  std::mutex mutex_;
  std::string reply_;
};

Script& script() {
  static Script instance;
  return instance;
}

RawHttpPeer& peer() {
  static RawHttpPeer instance([](RawHttpPeer::Connection& connection) {
    connection.read_request();
    connection.send(script().get());
  });
  return instance;
}

vexel::AIClient ai_client(const char* api_format) {
  vexel::AIConfig config;
  config.base_url = peer().url("/v1");
  config.model = "m";
  config.api_key = API_KEY;
  config.api_format = api_format;
  config.timeout = TIMEOUT_SECONDS;
  return vexel::AIClient(config);
}

void ask_control_plane(int request) {
  static agent::HttpClient client(TIMEOUT_SECONDS);
  const std::string base = peer().url("");
  agent::Database& db = fuzzing::empty_scratch_db();
  switch (request) {
    case 0:
      agent::claim_command(client, base, "token", db);
      break;
    case 1:
      agent::heartbeat(client, base, "token", std::string("ValueError"));
      break;
    case 2: {
      agent::store_failed_command(db, {"c1", "health_check", "{}", "2099-01-01T00:00:00Z"}, R"({"error_type":"X"})");
      agent::ResultRefusals refusals;
      agent::report_completed_commands(client, base, "token", db, refusals);
      break;
    }
    case 3:
      agent::fetch_auto_reply_settings(client, base, "token");
      break;
    default:
      agent::post_new_friend(client, base, "token", {"Zed", "session_item_Zed", 0, "session_item_Zed:0:1"});
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const vexel::AIClient ai[] = {ai_client("completions"), ai_client("responses"), ai_client("anthropic")};
  const int request = data[0] % 8;
  script().set(std::string(fuzzing::as_text(data + 1, size - 1)));
  if (request < 5) {
    try {
      ask_control_plane(request);
    } catch (const agent::ControlPlaneError&) {
    } catch (const agent::ProtocolError&) {
    }
    return 0;
  }
  try {
    vexel::_sanitize_output(ai[request - 5].chat({{"user", "hi"}}));
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()).find(API_KEY) != std::string::npos) throw std::logic_error("the API key leaked");
  }
  return 0;
}
