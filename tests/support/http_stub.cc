#include "support/http_stub.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pinloom {

static constexpr std::size_t k_max_request_head = 64 * 1024;

static const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

HttpStub::HttpStub(std::uint16_t port)
    : m_default(std::make_shared<const Route>(Route{404, "not found", Mode::normal, {}, {}})) {
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    m_error = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  m_wake_read = wake[0];
  m_wake_write = wake[1];

  m_listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listen_fd < 0) {
    m_error = std::string("socket: ") + std::strerror(errno);
    return;
  }
  int one = 1;
  ::setsockopt(m_listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::bind(m_listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(m_listen_fd, 64) != 0) {
    m_error = "binding 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    ::close(m_listen_fd);
    m_listen_fd = -1;
    return;
  }
  socklen_t len = sizeof addr;
  ::getsockname(m_listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  m_acceptor = std::thread([this] { accept_loop(); });
}

HttpStub::~HttpStub() {
  if (m_wake_write >= 0) {
    // The wake pipe is never read, so it stays readable for every thread.
    char byte = 1;
    while (::write(m_wake_write, &byte, 1) < 0 && errno == EINTR) {
    }
  }
  if (m_acceptor.joinable()) m_acceptor.join();
  for (int fd : {m_listen_fd, m_wake_read, m_wake_write}) {
    if (fd >= 0) ::close(fd);
  }
}

std::string HttpStub::url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

// A private copy of the route of `path` (a new 200 route if there is none)
// for the caller to change; requests in flight keep the old one.
// The caller holds m_mutex.
HttpStub::Route& HttpStub::editable_route(const std::string& path) {
  auto& slot = m_routes[path];
  auto copy = slot ? std::make_shared<Route>(*slot) : std::make_shared<Route>();
  slot = copy;
  return *copy;
}

void HttpStub::set_route(const std::string& path, int status, std::string body) {
  std::lock_guard lock(m_mutex);
  Route& r = editable_route(path);
  r.status = status;
  r.body = std::move(body);
}

void HttpStub::set_route(const std::string& path, Route route) {
  std::lock_guard lock(m_mutex);
  m_routes[path] = std::make_shared<const Route>(std::move(route));
}

void HttpStub::set_default(int status, std::string body) {
  std::lock_guard lock(m_mutex);
  auto r = std::make_shared<Route>(*m_default);
  r->status = status;
  r->body = std::move(body);
  m_default = r;
}

void HttpStub::set_mode(const std::string& path, Mode mode) {
  std::lock_guard lock(m_mutex);
  editable_route(path).mode = mode;
}

void HttpStub::set_mode(Mode mode) {
  std::lock_guard lock(m_mutex);
  m_global_mode = mode;
}

void HttpStub::set_delay(const std::string& path, std::chrono::milliseconds delay) {
  std::lock_guard lock(m_mutex);
  editable_route(path).delay = delay;
}

void HttpStub::set_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(m_mutex);
  m_global_delay = delay;
}

std::vector<std::string> HttpStub::paths() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> out;
  for (const auto& r : m_requests) out.push_back(r.path);
  return out;
}

std::vector<HttpStub::Request> HttpStub::requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

HttpStub::Answer HttpStub::answer_for(const std::string& path) const {
  std::lock_guard lock(m_mutex);
  auto it = m_routes.find(path);
  Answer a;
  a.route = it != m_routes.end() ? it->second : m_default;
  a.mode = m_global_mode ? *m_global_mode : a.route->mode;
  a.delay = std::max(a.route->delay, m_global_delay);
  return a;
}

// Wait until `fd` is ready for `events` or `timeout_ms` passes (-1: no limit).
// Returns true when the stub is stopping instead.
bool HttpStub::wait_stop(int fd, short events, int timeout_ms) const {
  for (;;) {
    pollfd fds[2] = {{m_wake_read, POLLIN, 0}, {fd, events, 0}};
    int n = ::poll(fds, fd >= 0 ? 2 : 1, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return true;
    return fds[0].revents != 0;
  }
}

void HttpStub::accept_loop() {
  for (;;) {
    if (wait_stop(m_listen_fd, POLLIN, -1)) break;
    int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Join the connections that are over, so a long-running stub keeps no
    // dead threads around.
    for (auto it = m_workers.begin(); it != m_workers.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = m_workers.erase(it);
      } else {
        ++it;
      }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([this, fd, done] {
      serve(fd);
      ::close(fd);
      done->store(true);
    });
    m_workers.push_back(Worker{std::move(worker), done});
  }
  for (auto& w : m_workers) w.thread.join();
  m_workers.clear();
}

void HttpStub::serve(int fd) {
  // Read the request head: request line and headers up to the blank line.
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < k_max_request_head) {
    if (wait_stop(fd, POLLIN, -1)) return;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    head.append(buf, static_cast<std::size_t>(n));
  }
  std::string line = head.substr(0, head.find("\r\n"));
  std::size_t sp1 = line.find(' ');
  std::size_t sp2 = line.find(' ', sp1 == std::string::npos ? sp1 : sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return;
  Request request{line.substr(0, sp1), line.substr(sp1 + 1, sp2 - sp1 - 1)};
  {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
  }

  Answer answer = answer_for(request.path);
  const Route& route = *answer.route;
  if (answer.delay.count() > 0) {
    if (wait_stop(-1, 0, static_cast<int>(answer.delay.count()))) return;
  }
  if (answer.mode == Mode::never_answer) {
    // Hold the connection until the stub stops; a client that gives up
    // simply closes its end.
    (void)wait_stop(-1, 0, -1);
    return;
  }

  // Send all of `data`, giving up when the client leaves or the stub stops.
  auto send_all = [&](std::string_view data) {
    while (!data.empty()) {
      if (wait_stop(fd, POLLOUT, -1)) return false;
      ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  };

  std::string response = "HTTP/1.1 " + std::to_string(route.status) + " " +
                         reason_phrase(route.status) + "\r\n";
  for (const auto& h : route.headers) response += h + "\r\n";
  response += "Content-Type: text/plain\r\nConnection: close\r\n";
  if (answer.mode == Mode::endless_body) {
    response += "\r\n";
    if (!send_all(response)) return;
    const std::string chunk(64 * 1024, 'x');
    while (send_all(chunk)) {
    }
    return;
  }
  response += "Content-Length: " + std::to_string(route.body.size()) + "\r\n\r\n";
  if (!send_all(response)) return;
  if (request.method != "HEAD" && !send_all(route.body)) return;
  // Close gently: stop sending and let the client read to the end before the
  // socket goes away, so it never sees a reset instead of the body.
  ::shutdown(fd, SHUT_WR);
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  char sink[4096];
  while (std::chrono::steady_clock::now() < give_up && !wait_stop(fd, POLLIN, 100)) {
    ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
  }
}

}  // namespace pinloom
