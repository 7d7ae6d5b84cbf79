// The loopback stub that other tests rely on: its routing, its record of
// requests, and a prompt stop whatever the clients are doing.

#include "support/http_stub.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/http.h"

namespace pinloom {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Connect to the stub and send a request for `path`, leaving the socket open
// and unread. Returns the socket, or -1.
int send_raw_request(const HttpStub& stub, const std::string& path) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(stub.port());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Wait until the stub has seen `count` requests.
bool wait_for_requests(const HttpStub& stub, std::size_t count) {
  auto give_up = Clock::now() + std::chrono::seconds(5);
  while (stub.paths().size() < count) {
    if (Clock::now() > give_up) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

TEST(HttpStub, RoutesRecordsAndDefaults) {
  HttpStub stub;
  ASSERT_NE(stub.port(), 0) << stub.error();
  EXPECT_EQ(stub.url(), "http://127.0.0.1:" + std::to_string(stub.port()));
  stub.set_route("/health", 200, "ok");
  stub.set_default(503, "down");
  const struct {
    const char* path;
    long status;
    const char* body;
  } cases[] = {
      {"/health", 200, "ok"},
      {"/fp/export/svg/Package_SO/SOIC-8_3.9x4.9mm_P1.27mm", 503, "down"},
      {"/health?x=1", 503, "down"},  // the query is part of the routed path
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = http_get(stub.url() + c.path, milliseconds(5000), HttpBody::read);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->body, c.body);
  }
  EXPECT_EQ(stub.paths(), (std::vector<std::string>{cases[0].path, cases[1].path, cases[2].path}));
}

TEST(HttpStub, ChangingAModeKeepsTheRouteBody) {
  HttpStub stub;
  ASSERT_NE(stub.port(), 0) << stub.error();
  stub.set_route("/svg", 200, "<svg/>");
  stub.set_delay("/svg", milliseconds(200));
  stub.set_mode("/svg", HttpStub::Mode::normal);
  auto start = Clock::now();
  auto r = http_get(stub.url() + "/svg", milliseconds(5000), HttpBody::read);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->body, "<svg/>");
  EXPECT_GE(Clock::now() - start, milliseconds(190));
}

TEST(HttpStub, StopsPromptlyWithBusyConnections) {
  const struct {
    const char* name;
    HttpStub::Mode mode;
    milliseconds delay;
  } cases[] = {
      {"held", HttpStub::Mode::never_answer, milliseconds(0)},
      {"endless body, client not reading", HttpStub::Mode::endless_body, milliseconds(0)},
      {"long delay", HttpStub::Mode::normal, milliseconds(60000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = -1;
    auto start = Clock::now();
    {
      HttpStub stub;
      ASSERT_NE(stub.port(), 0) << stub.error();
      stub.set_mode(c.mode);
      stub.set_delay(c.delay);
      fd = send_raw_request(stub, "/x");
      ASSERT_GE(fd, 0);
      ASSERT_TRUE(wait_for_requests(stub, 1));
      std::this_thread::sleep_for(milliseconds(50));  // let the worker get busy
    }
    // Far short of the delay or of never; generous, for a loaded machine.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    ::close(fd);
  }
}

}  // namespace
}  // namespace pinloom
