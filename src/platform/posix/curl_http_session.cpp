#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

#include "platform/http_session.h"

namespace platform {
namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Non-zero ends the exchange (CURLE_ABORTED_BY_CALLBACK); libcurl asks at
// least once a second, also while it waits for an answer.
int cancelled(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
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

// libcurl's defaults already take the proxy variables and verify TLS peers
// against the system's CA store.
class CurlHttpSession : public HttpSession {
 public:
  explicit CurlHttpSession(std::string user_agent) : user_agent_(std::move(user_agent)) {
    global_init();
    curl_ = curl_easy_init();
    if (!curl_) throw HttpTransportError("cannot create the HTTP client");
  }
  ~CurlHttpSession() override { curl_easy_cleanup(curl_); }
  CurlHttpSession(const CurlHttpSession&) = delete;
  CurlHttpSession& operator=(const CurlHttpSession&) = delete;

  HttpReply perform(const HttpRequest& request) override {
    curl_easy_reset(curl_);  // keeps the connection cache
    HeaderList headers;
    for (const std::string& header : request.headers) headers.add(header);

    HttpReply reply;
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl_, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    const HttpLimits& limits = request.limits;
    if (limits.total_ms > 0) curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, limits.total_ms);
    if (limits.connect_and_idle_ms > 0) {
      curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_and_idle_ms);
      // Less than one byte a second over the limit counts as a wait that ran out.
      const long idle_seconds = std::max(1L, (limits.connect_and_idle_ms + 999) / 1000);
      curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, idle_seconds);
    }
    if (request.cancel) {
      curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, cancelled);
      curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.cancel));
    }
    if (!user_agent_.empty()) curl_easy_setopt(curl_, CURLOPT_USERAGENT, user_agent_.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply.body);
    if (request.method == "POST") {
      curl_easy_setopt(curl_, CURLOPT_POST, 1L);
      const std::string& body = request.body ? *request.body : std::string();
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(curl_, CURLOPT_COPYPOSTFIELDS, body.c_str());
    } else {
      curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode rc = curl_easy_perform(curl_);
    if (rc != CURLE_OK) {
      const bool name_resolution = rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY;
      throw HttpTransportError(error[0] ? error : curl_easy_strerror(rc), name_resolution);
    }
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
  }

 private:
  CURL* curl_ = nullptr;
  std::string user_agent_;
};

}  // namespace

std::unique_ptr<HttpSession> make_http_session(const std::string& user_agent) {
  return std::make_unique<CurlHttpSession>(user_agent);
}

}  // namespace platform
