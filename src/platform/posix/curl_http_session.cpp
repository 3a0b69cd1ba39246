#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>

#include "platform/http_session.h"

namespace platform {
namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The reply's body, up to its limit.
struct Collected {
  std::string body;
  std::size_t limit = 0;  // 0: none
  bool over = false;
};

// Non-zero ends the exchange (CURLE_ABORTED_BY_CALLBACK); libcurl asks at
// least once a second, also while it waits for an answer.
int cancelled(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  auto& collected = *static_cast<Collected*>(target);
  const std::size_t bytes = size * count;
  if (collected.limit > 0 && collected.body.size() + bytes > collected.limit) {
    collected.over = true;
    return 0;  // ends the transfer
  }
  collected.body.append(data, bytes);
  return bytes;
}

std::string too_large(std::size_t limit) { return "the reply is larger than " + std::to_string(limit) + " bytes"; }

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
//
// Each request gets an easy handle of its own; the session's share object
// keeps the connections (and name lookups) between them. A reused handle
// carries state from one reply into the next: libcurl 7.88 folds a reply's
// first header line, when it starts with a space, onto the previous reply's
// last header, which it has already freed.
class CurlHttpSession : public HttpSession {
 public:
  explicit CurlHttpSession(std::string user_agent) : user_agent_(std::move(user_agent)) {
    global_init();
    share_ = curl_share_init();
    if (!share_) throw HttpTransportError("cannot create the HTTP client");
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  ~CurlHttpSession() override { curl_share_cleanup(share_); }
  CurlHttpSession(const CurlHttpSession&) = delete;
  CurlHttpSession& operator=(const CurlHttpSession&) = delete;

  HttpReply perform(const HttpRequest& request) override {
    std::unique_ptr<CURL, void (*)(CURL*)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) throw HttpTransportError("cannot create the HTTP client");
    CURL* const curl_ = handle.get();
    curl_easy_setopt(curl_, CURLOPT_SHARE, share_);
    HeaderList headers;
    for (const std::string& header : request.headers) headers.add(header);

    HttpReply reply;
    Collected collected;
    collected.limit = request.limits.max_reply_bytes;
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl_, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    // http and https only, and no redirect is followed (libcurl's default,
    // said here so it stays so): a 3xx is the reply.
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
    if (collected.limit > 0) {
      curl_easy_setopt(curl_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(collected.limit));
    }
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
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &collected);
    if (request.method == "POST") {
      curl_easy_setopt(curl_, CURLOPT_POST, 1L);
      const std::string& body = request.body ? *request.body : std::string();
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(curl_, CURLOPT_COPYPOSTFIELDS, body.c_str());
    } else {
      curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode rc = curl_easy_perform(curl_);
    if (collected.over || rc == CURLE_FILESIZE_EXCEEDED) throw HttpTransportError(too_large(collected.limit));
    if (rc != CURLE_OK) {
      const bool name_resolution = rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY;
      throw HttpTransportError(error[0] ? error : curl_easy_strerror(rc), name_resolution);
    }
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(collected.body);
    return reply;
  }

 private:
  CURLSH* share_ = nullptr;
  std::string user_agent_;
};

}  // namespace

std::unique_ptr<HttpSession> make_http_session(const std::string& user_agent) {
  return std::make_unique<CurlHttpSession>(user_agent);
}

}  // namespace platform
