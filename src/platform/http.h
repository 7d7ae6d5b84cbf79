#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/error.h"

namespace pinloom {

// A response of any status; 4xx and 5xx are responses, not failures.
struct HttpResponse {
  long status = 0;
  std::string body;  // empty when the body was not read
};

enum class HttpBody {
  discard,  // stop after the headers; the body is never downloaded
  read,     // read the body, up to the size cap
};

// Largest body `http_get` keeps; no real footprint drawing comes close.
inline constexpr std::size_t k_max_http_body = 32u * 1024 * 1024;

// GET `url` (http or https only; certificates checked against the system CA
// store; redirects not followed) with an overall time limit of `timeout`.
// A transport failure (name resolution, connection, TLS, time-out, a body
// beyond `max_body`) is an Error whose message describes it. No signal
// handlers are installed, so the process must ignore SIGPIPE (main does).
// With HttpBody::discard the transfer ends right after the response headers.
// Requests share one connection cache: make them one at a time, from one
// thread.
Result<HttpResponse> http_get(const std::string& url, std::chrono::milliseconds timeout,
                              HttpBody body, std::size_t max_body = k_max_http_body);

}  // namespace pinloom
