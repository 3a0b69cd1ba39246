/*
 * Runs a real server on its own thread inside the test process and talks to it over HTTP.
 * Construction opens the store, binds a port and returns only once the server is serving;
 * destruction stops it and joins the thread. The helpers for operator and agent calls go through
 * one request method, which gives back the status and the parsed body. The store is shared with
 * the server, and enrolment uses both ways in: the code is written straight to the store, then
 * redeemed over HTTP.
 */
#pragma once
// A kesu-devplane served on a loopback port for one test, on the test's
// clock, with small clients for the operator API and raw agent requests.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "agents.h"
#include "common/json.h"
#include "devplane_server.h"
#include "store.h"

namespace devplane_test {

using jsonx::json;

struct Answer {
  // Stays 0, with a null body, when no answer came.
  int status = 0;
  json body;
};

// What `serve --transcript` and `--sim-picture` name; empty: not given.
struct ServedFiles {
  // A path may name a file that does not exist yet.
  std::filesystem::path transcript;
  std::filesystem::path picture;
};

class RunningDevplane {
 public:
  RunningDevplane(const std::filesystem::path& folder, devplane::Clock clock, const ServedFiles& files = {},
                  devplane::ConnectionLimits limits = devplane::DevplaneServer::default_limits())
      : store(folder / "devplane.db", std::move(clock)),
        access{"operator-secret", files.transcript, files.picture},
        server(store, access, KESU_DEVPLANE_DASHBOARD_DIR, limits) {
    // Port 0 lets the system pick a free one, so several devplanes can run at once; bind returns
    // the port chosen.
    port = server.bind("127.0.0.1", 0);
    thread_ = std::thread([this] { server.serve(); });
    while (!server.serving()) std::this_thread::yield();
  }
  ~RunningDevplane() {
    // Must come before the join, which waits for serve() to return.
    server.stop();
    thread_.join();
  }

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port); }

  // A request with an optional bearer token and JSON body.
  Answer request(const std::string& method, const std::string& path, const std::string& token,
                 const std::optional<json>& body = std::nullopt) {
    // A new client for each call, so no connection is carried over from one request to the next.
    httplib::Client client("127.0.0.1", port);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    const std::string text = body ? jsonx::dump(*body) : "";
    // GET drops the body, and a method other than GET or PUT is sent as POST.
    httplib::Result result = method == "GET"   ? client.Get(path, headers)
                             : method == "PUT" ? client.Put(path, headers, text, "application/json")
                                               : client.Post(path, headers, text, "application/json");
    if (!result) {
      ADD_FAILURE() << method << " " << path << " failed to connect";
      return {};
    }
    // A body that is not JSON is kept as a JSON string, so the caller can still print or compare
    // it.
    return {result->status, jsonx::parse(result->body).value_or(json(result->body))};
  }
  Answer as_operator(const std::string& method, const std::string& path,
                     const std::optional<json>& body = std::nullopt) {
    return request(method, path, access.token, body);
  }

  // Enrols an agent through the API with a fresh code.
  devplane::Enrolment enrol(const devplane::AgentSettings& settings = {}, const std::string& name = "pc-1") {
    const auto code = devplane::create_registration_code(store, 3600, settings);
    const Answer answer = request("POST", "/api/agents/register", "",
                                  json{{"registration_code", code.code}, {"agent_name", name}, {"version", "0.4.30"}});
    EXPECT_EQ(answer.status, 200) << answer.body;
    // Members missing from the answer become empty strings; the status check above has then
    // already recorded the failure.
    return {answer.body.value("agent_id", ""), answer.body.value("access_token", "")};
  }

  // Queues through the operator API; returns the command id.
  std::string queue(const std::string& agent_id, const std::string& type, const json& payload = json::object(),
                    int expires_in_seconds = 600) {
    const Answer answer = as_operator("POST", "/api/operator/agents/" + agent_id + "/commands",
                                      json{{"command_type", type}, {"payload", payload}, {"expires_in_seconds", expires_in_seconds}});
    EXPECT_EQ(answer.status, 201) << answer.body;
    return answer.body["command"].value("command_id", "");
  }

  json command(const std::string& command_id) {
    // An answer object without this member gives null.
    return as_operator("GET", "/api/operator/commands/" + command_id).body["command"];
  }
  json events() { return as_operator("GET", "/api/operator/events").body["events"]; }
  json agents() { return as_operator("GET", "/api/operator/agents").body["agents"]; }

  // The order matters: the server is built from the store and the access, so both are declared
  // before it and outlive it.
  devplane::Store store;
  devplane::OperatorAccess access;
  devplane::DevplaneServer server;
  int port = 0;

 private:
  std::thread thread_;
};

}  // namespace devplane_test
