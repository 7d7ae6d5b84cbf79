// `pinloom health`: is the AI client runnable, and does padvault answer?
// Only the client decides the exit status; without the library service the
// tool still works, it just cannot match standard footprints.

#include "cli/commands.h"
#include "cli/console.h"
#include "platform/http.h"
#include "platform/subprocess.h"
#include "platform/text.h"

#include <chrono>

namespace pinloom {

static constexpr std::chrono::seconds k_health_timeout{3};

// The standard reason phrase of an HTTP error status, or "" for an unusual code.
static std::string_view reason_phrase(long status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

// "HTTP status 503 Service Unavailable for url (…)".
static std::string describe_error_status(long status, const std::string& url) {
  std::string text = "HTTP status " + std::to_string(status);
  if (auto phrase = reason_phrase(status); !phrase.empty()) {
    text += " ";
    text += phrase;
  }
  return text + " for url (" + url + ")";
}

// True when `claude --version` ran and exited 0; prints the outcome.
static bool check_claude() {
  auto done = run_capture({"claude", "--version"});
  if (done && done->exited_ok()) {
    print_ok("claude CLI " + std::string(trim(utf8_lossy(done->out))));
    return true;
  }
  print_error("claude CLI not on PATH");
  print_hint("install from https://docs.anthropic.com/en/docs/claude-code or ensure it is in $PATH");
  return false;
}

static void check_padvault(const std::string& base_url) {
  const std::string url = base_url + "/health";
  auto response = http_get(url, k_health_timeout, HttpBody::discard);
  if (!response) {
    print_warn("padvault unreachable (" + response.error().message + ") — stdlib match disabled");
  } else if (response->status >= 400) {
    print_warn("padvault unreachable (" + describe_error_status(response->status, url) +
               ") — stdlib match disabled");
  } else if (response->status != 200) {
    print_warn("padvault returned status " + std::to_string(response->status) +
               " — stdlib match disabled");
  } else {
    print_ok("padvault reachable (" + url + ")");
  }
}

int run_health(const std::string& base_url) {
  const bool claude_present = check_claude();
  check_padvault(base_url);
  if (!claude_present) return 1;
  print_ok("pinloom ready");
  return 0;
}

}  // namespace pinloom
