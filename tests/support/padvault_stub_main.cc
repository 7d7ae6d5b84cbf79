// padvault_stub: a loopback stand-in for the padvault library service, for
// demos and benchmarks.
//
//   padvault_stub --port N [--route PATH=STATUS[:FILE]]... [--default STATUS] [--hang]
//
// --route answers PATH with STATUS and the contents of FILE (empty without
// one); --default sets the status of every other path (404 unless given);
// --hang accepts connections and never answers. Prints "listening on PORT"
// once ready and serves until SIGTERM or SIGINT.

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/http_stub.h"

namespace {

struct RouteArg {
  std::string path;
  int status = 200;
  std::string file;
};

struct Options {
  int port = -1;
  std::vector<RouteArg> routes;
  std::optional<int> default_status;
  bool hang = false;
};

}  // namespace

static std::optional<int> parse_int(const std::string& text, int lo, int hi) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < lo || value > hi) return std::nullopt;
  return value;
}

// Parse "PATH=STATUS[:FILE]"; the path is everything before the first '='.
static std::optional<RouteArg> parse_route(const std::string& text) {
  std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return std::nullopt;
  RouteArg r;
  r.path = text.substr(0, eq);
  std::string rest = text.substr(eq + 1);
  std::size_t colon = rest.find(':');
  auto status = parse_int(rest.substr(0, colon), 100, 999);
  if (!status) return std::nullopt;
  r.status = *status;
  if (colon != std::string::npos) {
    r.file = rest.substr(colon + 1);
    if (r.file.empty()) return std::nullopt;
  }
  return r;
}

static bool parse_options(int argc, char** argv, Options& opts, std::string& problem) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (arg == "--hang") {
      opts.hang = true;
    } else if (arg == "--port" || arg == "--route" || arg == "--default") {
      auto v = value();
      if (!v) {
        problem = arg + " needs a value";
        return false;
      }
      if (arg == "--port") {
        auto port = parse_int(*v, 0, 65535);
        if (!port) {
          problem = "bad port: " + *v;
          return false;
        }
        opts.port = *port;
      } else if (arg == "--route") {
        auto route = parse_route(*v);
        if (!route) {
          problem = "bad route (want PATH=STATUS[:FILE]): " + *v;
          return false;
        }
        opts.routes.push_back(*route);
      } else {
        auto status = parse_int(*v, 100, 999);
        if (!status) {
          problem = "bad status: " + *v;
          return false;
        }
        opts.default_status = *status;
      }
    } else {
      problem = "unknown argument: " + arg;
      return false;
    }
  }
  if (opts.port < 0) {
    problem = "--port is required";
    return false;
  }
  return true;
}

static std::optional<std::string> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

int main(int argc, char** argv) {
  Options opts;
  std::string problem;
  if (!parse_options(argc, argv, opts, problem)) {
    std::fprintf(stderr, "padvault_stub: %s\nusage: padvault_stub --port N "
                         "[--route PATH=STATUS[:FILE]]... [--default STATUS] [--hang]\n",
                 problem.c_str());
    return 2;
  }

  // Block the stop signals before any thread starts, so every thread inherits
  // the mask and only sigwait below receives them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<std::pair<std::string, pinloom::HttpStub::Route>> routes;
  for (const auto& r : opts.routes) {
    pinloom::HttpStub::Route route;
    route.status = r.status;
    if (!r.file.empty()) {
      auto body = read_whole(r.file);
      if (!body) {
        std::fprintf(stderr, "padvault_stub: cannot read %s\n", r.file.c_str());
        return 1;
      }
      route.body = std::move(*body);
    }
    routes.emplace_back(r.path, std::move(route));
  }

  pinloom::HttpStub stub(static_cast<std::uint16_t>(opts.port));
  if (stub.port() == 0) {
    std::fprintf(stderr, "padvault_stub: %s\n", stub.error().c_str());
    return 1;
  }
  for (auto& [path, route] : routes) stub.set_route(path, std::move(route));
  if (opts.default_status) stub.set_default(*opts.default_status);
  if (opts.hang) stub.set_mode(pinloom::HttpStub::Mode::never_answer);

  std::printf("listening on %u\n", static_cast<unsigned>(stub.port()));
  std::fflush(stdout);

  int sig = 0;
  while (sigwait(&stop, &sig) != 0) {
  }
  return 0;
}
