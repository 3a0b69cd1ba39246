#include "platform/http_session.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <new>

namespace platform {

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

HttpSession::HttpSession() : curl_(nullptr) {
  global_init();
  curl_ = curl_easy_init();
  if (!curl_) throw HttpTransportError("cannot create the HTTP client", false);
}

HttpSession::~HttpSession() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

HttpReply HttpSession::perform(const std::string& method, const std::string& url,
                               const std::vector<std::string>& headers,
                               const std::optional<std::string>& body, const HttpLimits& limits) {
  CURL* curl = static_cast<CURL*>(curl_);
  curl_easy_reset(curl);  // keeps the connection cache

  HeaderList header_list;
  for (const auto& header : headers) header_list.add(header);

  HttpReply reply;
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (limits.total_ms > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.total_ms);
  if (limits.connect_and_idle_ms > 0) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_and_idle_ms);
    // Less than one byte a second over the limit counts as a wait that ran out.
    const long idle_seconds = std::max(1L, (limits.connect_and_idle_ms + 999) / 1000);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, idle_seconds);
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  if (method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    const std::string& sent = body ? *body : std::string();
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sent.size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, sent.c_str());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }

  const CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) {
    const bool name_resolution = rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY;
    throw HttpTransportError(error[0] ? error : curl_easy_strerror(rc), name_resolution);
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

}  // namespace platform
