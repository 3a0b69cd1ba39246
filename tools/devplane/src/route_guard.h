#pragma once
// Wraps a route handler so that a Refusal (or an invalid argument, 422)
// becomes its answer instead of an internal error.
#include <httplib.h>

#include <stdexcept>
#include <utility>

#include "http_json.h"

namespace devplane {

template <typename Handler>
httplib::Server::Handler guarded(Handler handler) {
  return [handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
    try {
      handler(request, response);
    } catch (const Refusal& refusal) {
      reply_detail(response, refusal.status(), refusal.what());
    } catch (const std::invalid_argument& invalid) {
      reply_detail(response, 422, invalid.what());
    }
  };
}

}  // namespace devplane
