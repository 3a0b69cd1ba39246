#pragma once
// JSON over cpp-httplib for both APIs: replies, request bodies and the
// members they must hold. A body that breaks a rule answers 422 with a
// `detail` that names the rule.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/json.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace devplane {

// A request the API refuses, with the status and detail to answer.
class Refusal : public std::runtime_error {
 public:
  Refusal(int status, const std::string& detail) : std::runtime_error(detail), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

void reply_json(httplib::Response& response, int status, const jsonx::json& body);
void reply_detail(httplib::Response& response, int status, const std::string& detail);

// The token of "Authorization: Bearer <token>"; "" when there is none.
std::string bearer_token(const httplib::Request& request);

// The body as a JSON object; Refusal 422 otherwise.
jsonx::json body_object(const httplib::Request& request);

// Members of a body object; each throws Refusal 422 when the member is
// missing or of another type.
std::string required_text(const jsonx::json& body, const char* name);
std::string required_nonempty_text(const jsonx::json& body, const char* name);
std::int64_t required_count(const jsonx::json& body, const char* name);  // an integer >= 0

// A query parameter as an integer within [low, high]; `fallback` when absent.
std::int64_t query_integer(const httplib::Request& request, const char* name, std::int64_t fallback,
                           std::int64_t low, std::int64_t high);

}  // namespace devplane
