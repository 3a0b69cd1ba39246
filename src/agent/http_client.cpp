#include "agent/http_client.h"

#include <curl/curl.h>

#include <cmath>
#include <memory>
#include <mutex>

#include "agent/version.h"

namespace agent {

namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void add(const std::string& header) {
    curl_slist* grown = curl_slist_append(list, header.c_str());
    if (!grown) throw std::bad_alloc();
    list = grown;
  }
};

}  // namespace

HttpClient::HttpClient(double timeout_seconds)
    : curl_(nullptr), timeout_ms_(std::lround(timeout_seconds * 1000.0)) {
  global_init();
  curl_ = curl_easy_init();
  if (!curl_) throw ControlPlaneError("cannot create the HTTP client");
}

HttpClient::~HttpClient() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

HttpResponse HttpClient::post(const std::string& url, const std::optional<std::string>& bearer_token,
                              const std::optional<std::string>& json_body) {
  return perform("POST", url, bearer_token, json_body);
}

HttpResponse HttpClient::get(const std::string& url, const std::optional<std::string>& bearer_token) {
  return perform("GET", url, bearer_token, std::nullopt);
}

HttpResponse HttpClient::perform(const char* method, const std::string& url,
                                 const std::optional<std::string>& bearer_token,
                                 const std::optional<std::string>& json_body) {
  CURL* curl = static_cast<CURL*>(curl_);
  curl_easy_reset(curl);  // keeps the connection cache

  HeaderList headers;
  headers.add("Accept: application/json");
  if (json_body) headers.add("Content-Type: application/json");
  if (bearer_token) headers.add("Authorization: Bearer " + *bearer_token);

  HttpResponse response;
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms_);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "kesu-agent/" KESU_AGENT_VERSION);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  if (std::string(method) == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    const std::string& body = json_body ? *json_body : std::string();
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }

  const CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) {
    std::string description = error[0] ? error : curl_easy_strerror(rc);
    throw ControlPlaneError(description + " (" + method + " " + url + ")");
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

std::string escape_path_segment(const std::string& segment) {
  static const char* HEX = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : segment) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 0x0F];
    }
  }
  return out;
}

}  // namespace agent
