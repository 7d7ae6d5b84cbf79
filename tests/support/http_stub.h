#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 for tests, standing in for the padvault
// library service. It answers each connection with one response and then
// closes it, on a thread of its own, so the code under test can make real
// requests from the test thread.
//
//   pinloom::HttpStub stub;                        // ephemeral port
//   stub.set_route("/health", 200, "ok");
//   stub.set_route("/fp/export/svg/Package_SO/SOIC-8", 200, svg_text);
//   stub.set_mode("/slow", pinloom::HttpStub::Mode::never_answer);
//   ... http_get(stub.url() + "/health", ...) ...
//   EXPECT_EQ(stub.paths(), std::vector<std::string>{"/health"});
//
// Unknown paths get the default response (404 "not found" unless changed by
// set_default). Routes can be changed while the stub runs. The destructor
// stops the server and returns promptly even while a connection is held open.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pinloom {

class HttpStub {
 public:
  enum class Mode {
    normal,        // send the status and body, then close
    never_answer,  // read the request, then hold the connection open unanswered
    endless_body,  // send the status line and headers, then body bytes until the client leaves
  };

  // What the stub does for one request path.
  struct Route {
    int status = 200;
    std::string body;
    Mode mode = Mode::normal;
    std::chrono::milliseconds delay{0};  // wait before answering
    std::vector<std::string> headers;    // extra "Name: value" lines
  };

  // One request as received.
  struct Request {
    std::string method;
    std::string path;  // the request target, query included
  };

  // Listen on 127.0.0.1:`port`; 0 picks a free port. On failure port() is 0
  // and error() says why.
  explicit HttpStub(std::uint16_t port = 0);
  ~HttpStub();
  HttpStub(const HttpStub&) = delete;
  HttpStub& operator=(const HttpStub&) = delete;

  // The port listened on, or 0 if the stub could not start.
  std::uint16_t port() const { return m_port; }
  // "http://127.0.0.1:PORT", without a trailing slash.
  std::string url() const;
  // Why the stub could not start; empty when it runs.
  const std::string& error() const { return m_error; }

  // Answer `path` with `status` and `body`.
  void set_route(const std::string& path, int status, std::string body = "");
  // Answer `path` as `route` describes.
  void set_route(const std::string& path, Route route);
  // Answer paths without a route with `status` and `body`.
  void set_default(int status, std::string body = "not found");
  // Change the mode of `path` (creating a 200 route with an empty body if
  // there is none).
  void set_mode(const std::string& path, Mode mode);
  // Apply `mode` to every request, whatever its route.
  void set_mode(Mode mode);
  // Wait `delay` before answering `path` (creating a 200 route if needed).
  void set_delay(const std::string& path, std::chrono::milliseconds delay);
  // Wait `delay` before answering every request.
  void set_delay(std::chrono::milliseconds delay);

  // Paths of all requests received so far, in order of arrival.
  std::vector<std::string> paths() const;
  // All requests received so far, in order of arrival.
  std::vector<Request> requests() const;

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  // The route serving one request, with the global overrides applied.
  struct Answer {
    std::shared_ptr<const Route> route;
    Mode mode = Mode::normal;
    std::chrono::milliseconds delay{0};
  };

  void accept_loop();
  void serve(int fd);
  Answer answer_for(const std::string& path) const;
  Route& editable_route(const std::string& path);
  bool wait_stop(int fd, short events, int timeout_ms) const;

  std::uint16_t m_port = 0;
  std::string m_error;
  int m_listen_fd = -1;
  int m_wake_read = -1;  // readable once the stub stops
  int m_wake_write = -1;
  std::thread m_acceptor;
  std::vector<Worker> m_workers;  // touched only by the acceptor thread

  mutable std::mutex m_mutex;
  // Shared, so a request takes a large body without copying it.
  std::map<std::string, std::shared_ptr<const Route>> m_routes;
  std::shared_ptr<const Route> m_default;
  std::optional<Mode> m_global_mode;
  std::chrono::milliseconds m_global_delay{0};
  std::vector<Request> m_requests;
};

}  // namespace pinloom
