#include "platform/http.h"

#include "platform/sha256.h"
#include "platform/shared_library.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>

namespace pinloom {

namespace {

// The libcurl entry points http_get uses. libcurl and the thirty-odd
// libraries it needs (TLS, HTTP/2, Kerberos, LDAP, ...) take longer to load
// than anything else the tool does at start-up, and most runs make no
// request at all, so the library is opened on the first request instead of
// at program start.
struct CurlApi {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
  CURLcode (*easy_perform)(CURL* handle);
  CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
  void (*easy_reset)(CURL* handle);
  const char* (*easy_strerror)(CURLcode code);
};

// What the callbacks of one transfer share with http_get.
struct Transfer {
  const CurlApi* api = nullptr;
  CURL* handle = nullptr;
  HttpBody mode = HttpBody::read;
  std::size_t max_body = 0;
  std::string body;
  bool headers_done = false;  // the final response's headers all arrived
  bool stopped_on_purpose = false;
  bool too_large = false;
};

}  // namespace

// libcurl's ABI has kept this soname since 2006.
static constexpr const char* k_libcurl_soname = "libcurl.so.4";

static Result<CurlApi> open_libcurl() {
  // libcurl initialises OpenSSL; it must find it started our way. Loaded on
  // its own first, libcrypto is relocated against a short search list
  // instead of libcurl's thirty libraries.
  start_crypto_without_exit_cleanup();
  auto library = SharedLibrary::open(k_libcurl_soname, "libcurl", SymbolScope::local);
  if (!library) return fail(library.error());
  CurlApi api{};
  const bool complete = library->bind("curl_global_init", api.global_init) &&
                        library->bind("curl_easy_init", api.easy_init) &&
                        library->bind("curl_easy_setopt", api.easy_setopt) &&
                        library->bind("curl_easy_perform", api.easy_perform) &&
                        library->bind("curl_easy_getinfo", api.easy_getinfo) &&
                        library->bind("curl_easy_reset", api.easy_reset) &&
                        library->bind("curl_easy_strerror", api.easy_strerror);
  if (!complete) return library->lacks_entry_point();
  CURLcode code = api.global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) return fail("initialising libcurl: " + std::string(api.easy_strerror(code)));
  return api;
}

// Opened and initialised once; a failure is kept and reported by every call.
static const Result<CurlApi>& curl_api() {
  static const Result<CurlApi> api = open_libcurl();
  return api;
}

// The handle every request uses in turn: the tool makes its requests one at
// a time. Reusing it (its options reset after each request) keeps libcurl's
// caches of DNS answers, TLS sessions, the certificate store and any
// connection left open from one request to the next, sparing each later
// probe of a lookup the set-up the first one paid for. Kept until the
// process ends; made again if making it failed.
static CURL* shared_handle(const CurlApi& api) {
  static CURL* handle = nullptr;
  if (handle == nullptr) handle = api.easy_init();
  return handle;
}

// Called once per header line. The empty line closes a header block; the
// block of an interim 1xx response is followed by the real one.
static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t len = size * count;
  bool blank = (len == 2 && data[0] == '\r' && data[1] == '\n') || (len == 1 && data[0] == '\n');
  if (!blank) return len;
  long status = 0;
  t->api->easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 200) t->headers_done = true;
  if (t->headers_done && t->mode == HttpBody::discard) {
    // The status is all we need; end the transfer before any body arrives.
    t->stopped_on_purpose = true;
    return 0;
  }
  return len;
}

static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t len = size * count;
  if (t->mode == HttpBody::discard) {
    // Only reached if the header block's end went unnoticed.
    t->headers_done = true;
    t->stopped_on_purpose = true;
    return 0;  // any value other than `len` aborts the transfer
  }
  if (len > t->max_body - t->body.size()) {
    t->too_large = true;
    return 0;
  }
  t->body.append(data, len);
  return len;
}

// curl's short text for `code`, followed by the detail it left in `detail`.
static std::string describe(const CurlApi& api, CURLcode code, const char* detail) {
  std::string text = api.easy_strerror(code);
  if (detail[0] != '\0') {
    std::string extra = detail;
    while (!extra.empty() && (extra.back() == '\n' || extra.back() == '\r')) extra.pop_back();
    if (!extra.empty() && extra != text) text += ": " + extra;
  }
  return text;
}

Result<HttpResponse> http_get(const std::string& url, std::chrono::milliseconds timeout,
                              HttpBody body, std::size_t max_body) {
  const Result<CurlApi>& loaded = curl_api();
  if (!loaded) return fail(loaded.error());
  const CurlApi& api = *loaded;
  CURL* h = shared_handle(api);
  if (h == nullptr) return fail("initialising libcurl: out of memory");
  // The options point into this call's frame; clear them when it ends so the
  // handle waits for the next request with nothing dangling.
  auto reset = [&api](CURL* handle) { api.easy_reset(handle); };
  std::unique_ptr<CURL, decltype(reset)> reset_at_end(h, reset);

  Transfer t;
  t.api = &api;
  t.handle = h;
  t.mode = body;
  t.max_body = max_body;
  char detail[CURL_ERROR_SIZE] = {0};

  // A time limit of zero means "none" to curl; keep at least one millisecond.
  long limit_ms = timeout.count() > 0 ? static_cast<long>(timeout.count()) : 1L;

  CURLcode setup = CURLE_OK;
  auto set = [&](CURLoption opt, auto value) {
    if (setup == CURLE_OK) setup = api.easy_setopt(h, opt, value);
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_TIMEOUT_MS, limit_ms);
  set(CURLOPT_NOSIGNAL, 1L);  // no SIGALRM for name-resolution time-outs
  // Proxies are not configured through the environment for this tool.
  set(CURLOPT_PROXY, "");
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_ERRORBUFFER, detail);
  set(CURLOPT_HEADERFUNCTION, on_header);
  set(CURLOPT_HEADERDATA, &t);
  set(CURLOPT_WRITEFUNCTION, on_body);
  set(CURLOPT_WRITEDATA, &t);
  if (setup != CURLE_OK) return fail(describe(api, setup, detail));

  CURLcode code = api.easy_perform(h);
  long status = 0;
  api.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);

  if (t.too_large) {
    return fail("response body larger than " + std::to_string(max_body) + " bytes");
  }
  if (code != CURLE_OK && !(t.stopped_on_purpose && t.headers_done && status > 0)) {
    return fail(describe(api, code, detail));
  }
  HttpResponse response;
  response.status = status;
  response.body = std::move(t.body);
  return response;
}

}  // namespace pinloom
