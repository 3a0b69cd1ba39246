#include "operator_api.h"

#include <httplib.h>

#include "agents.h"
#include "command_queue.h"
#include "event_log.h"
#include "picture_reader.h"
#include "route_guard.h"
#include "secret_tokens.h"
#include "transcript_reader.h"

namespace devplane {

namespace {

using jsonx::json;

constexpr std::int64_t kDefaultCommandSeconds = 600;
constexpr std::int64_t kMaxCommandSeconds = 7 * 24 * 3600;
constexpr std::int64_t kListLimit = 200;
constexpr std::uint64_t kTranscriptPageBytes = 256 * 1024;

template <typename Handler>
httplib::Server::Handler for_operator(const OperatorAccess& access, Handler handler) {
  return guarded([&access, handler = std::move(handler)](const httplib::Request& request,
                                                         httplib::Response& response) {
    if (!secrets_equal(bearer_token(request), access.token)) throw Refusal(401, "operator token required");
    handler(request, response);
  });
}

std::string agent_filter(const httplib::Request& request) {
  return request.has_param("agent_id") ? request.get_param_value("agent_id") : "";
}

void queue(Store& store, const httplib::Request& request, httplib::Response& response) {
  const json body = body_object(request);
  std::int64_t seconds = kDefaultCommandSeconds;
  if (auto given = body.find("expires_in_seconds"); given != body.end() && !given->is_null()) {
    if (!given->is_number_integer() || given->get<std::int64_t>() < 1 ||
        given->get<std::int64_t>() > kMaxCommandSeconds) {
      throw Refusal(422, "expires_in_seconds must be an integer from 1 to " + std::to_string(kMaxCommandSeconds));
    }
    seconds = given->get<std::int64_t>();
  }
  auto payload = body.find("payload");
  const json command = queue_command(store, request.matches[1].str(), required_text(body, "command_type"),
                                     payload == body.end() ? json::object() : *payload, seconds)
                           .value_or(json(nullptr));
  if (command.is_null()) throw Refusal(404, "no such agent");
  reply_json(response, 201, json{{"command", command}});
}

// Shown by the dashboard as an image; opened on its own it runs no script
// either. It holds chat text, so no cache keeps it: the page sends the tag
// of the picture it shows and is told 304 while that is still the one.
void serve_picture(const OperatorAccess& access, const httplib::Request& request, httplib::Response& response) {
  if (access.picture.empty()) throw Refusal(404, "kesu-devplane serve was started without --sim-picture");
  PictureRead read = read_picture(access.picture);
  if (!read.content) throw Refusal(404, read.problem);
  const std::string etag = picture_etag(*read.content);
  response.set_header("ETag", etag);
  response.set_header("Cache-Control", "no-store");
  response.set_header("Content-Security-Policy", "default-src 'none'; sandbox");
  response.set_header("X-Content-Type-Options", "nosniff");
  if (request.get_header_value("If-None-Match") == etag) {
    response.status = 304;
    return;
  }
  response.status = 200;
  response.set_content(std::move(*read.content), "image/svg+xml");
}

void change_settings(Store& store, const httplib::Request& request, httplib::Response& response) {
  const std::string agent_id = request.matches[1].str();
  const auto current = agent_settings(store, agent_id);
  if (!current) throw Refusal(404, "no such agent");
  const AgentSettings changed = AgentSettings::merged(*current, body_object(request));
  replace_agent_settings(store, agent_id, changed);
  reply_json(response, 200, json{{"settings", changed.to_json()}});
}

}  // namespace

void install_operator_api(httplib::Server& server, Store& store, const OperatorAccess& access) {
  server.Get("/api/operator/agents", for_operator(access, [&store](const httplib::Request&, httplib::Response& response) {
               reply_json(response, 200, json{{"server_time", time_json(store.now())}, {"agents", list_agents(store)}});
             }));
  server.Put("/api/operator/agents/([^/]+)/settings",
             for_operator(access, [&store](const httplib::Request& request, httplib::Response& response) {
               change_settings(store, request, response);
             }));
  server.Post("/api/operator/agents/([^/]+)/commands",
              for_operator(access, [&store](const httplib::Request& request, httplib::Response& response) {
                queue(store, request, response);
              }));
  server.Get("/api/operator/commands",
             for_operator(access, [&store](const httplib::Request& request, httplib::Response& response) {
               const auto limit = query_integer(request, "limit", kListLimit, 1, kListLimit);
               reply_json(response, 200, json{{"commands", list_commands(store, agent_filter(request), static_cast<int>(limit))}});
             }));
  server.Get("/api/operator/commands/([^/]+)",
             for_operator(access, [&store](const httplib::Request& request, httplib::Response& response) {
               const auto command = find_command(store, request.matches[1].str());
               if (!command) throw Refusal(404, "no such command");
               reply_json(response, 200, json{{"command", *command}});
             }));
  server.Get("/api/operator/events",
             for_operator(access, [&store](const httplib::Request& request, httplib::Response& response) {
               const auto limit = query_integer(request, "limit", kListLimit, 1, kListLimit);
               reply_json(response, 200, json{{"events", list_events(store, agent_filter(request), static_cast<int>(limit))}});
             }));
  server.Get("/api/operator/transcript",
             for_operator(access, [&access](const httplib::Request& request, httplib::Response& response) {
               const auto from = query_integer(request, "from", 0, 0, INT64_MAX);
               if (access.transcript.empty()) {
                 reply_json(response, 200, json{{"available", false}, {"entries", json::array()}, {"next", 0}});
                 return;
               }
               const TranscriptPage page =
                   read_transcript(access.transcript, static_cast<std::uint64_t>(from), kTranscriptPageBytes);
               reply_json(response, 200, json{{"available", true}, {"entries", page.entries}, {"next", page.next}});
             }));
  server.Get("/api/operator/picture",
             for_operator(access, [&access](const httplib::Request& request, httplib::Response& response) {
               serve_picture(access, request, response);
             }));
}

}  // namespace devplane
