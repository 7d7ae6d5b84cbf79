#include "platform/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/http_stub.h"
#include "support/run_program.h"

namespace pinloom {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

TEST(HttpGet, StatusesAreResponsesNotFailures) {
  HttpStub stub;
  ASSERT_NE(stub.port(), 0) << stub.error();
  stub.set_route("/ok", 200, "hello body");
  stub.set_route("/missing", 404, "no such footprint");
  stub.set_route("/broken", 500, "oops");
  stub.set_route("/empty", 204, "");
  stub.set_route("/moved", HttpStub::Route{301, "moved", HttpStub::Mode::normal, milliseconds(0),
                                           {"Location: /ok"}});
  const struct {
    const char* path;
    long status;
    const char* body;
  } cases[] = {
      {"/ok", 200, "hello body"},
      {"/missing", 404, "no such footprint"},
      {"/broken", 500, "oops"},
      {"/empty", 204, ""},
      {"/moved", 301, "moved"},  // the redirect is reported, not followed
      {"/unrouted", 404, "not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    for (HttpBody mode : {HttpBody::read, HttpBody::discard}) {
      SCOPED_TRACE(mode == HttpBody::read ? "read" : "discard");
      auto r = http_get(stub.url() + c.path, milliseconds(5000), mode);
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(r->status, c.status);
      EXPECT_EQ(r->body, mode == HttpBody::read ? c.body : "");
    }
  }
  // Two requests per case and nothing else: /moved never led to /ok.
  EXPECT_EQ(stub.paths().size(), 2 * std::size(cases));
}

TEST(HttpGet, DiscardSendsGetAndSkipsLargeBody) {
  HttpStub stub;
  ASSERT_NE(stub.port(), 0) << stub.error();
  stub.set_route("/big", 200, std::string(20 * 1024 * 1024, 'b'));
  stub.set_mode("/endless", HttpStub::Mode::endless_body);
  for (const char* path : {"/big", "/endless"}) {
    SCOPED_TRACE(path);
    // An endless body read to its end would end in the time limit's error.
    auto r = http_get(stub.url() + path, milliseconds(5000), HttpBody::discard);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "");
  }
  auto requests = stub.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& req : requests) EXPECT_EQ(req.method, "GET");
}

TEST(HttpGet, BodyBeyondCapFails) {
  HttpStub stub;
  ASSERT_NE(stub.port(), 0) << stub.error();
  stub.set_route("/hundred", 200, std::string(100, 'h'));
  stub.set_mode("/endless", HttpStub::Mode::endless_body);

  auto exact = http_get(stub.url() + "/hundred", milliseconds(5000), HttpBody::read, 100);
  ASSERT_TRUE(exact) << exact.error().message;
  EXPECT_EQ(exact->body.size(), 100u);

  auto over = http_get(stub.url() + "/hundred", milliseconds(5000), HttpBody::read, 99);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "response body larger than 99 bytes");

  auto endless = http_get(stub.url() + "/endless", milliseconds(10000), HttpBody::read, 1 << 20);
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error().message, "response body larger than 1048576 bytes");
}

TEST(HttpGet, EachRequestStartsFromItsOwnSettings) {
  // Requests share one libcurl handle; nothing of one may reach the next.
  HttpStub stub;
  ASSERT_NE(stub.port(), 0) << stub.error();
  stub.set_route("/hundred", 200, std::string(100, 'h'));
  stub.set_route("/late", HttpStub::Route{200, "late", HttpStub::Mode::normal, milliseconds(700), {}});

  auto capped = http_get(stub.url() + "/hundred", milliseconds(5000), HttpBody::read, 10);
  ASSERT_FALSE(capped);
  auto read = http_get(stub.url() + "/hundred", milliseconds(5000), HttpBody::read);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->body, std::string(100, 'h'));

  auto discarded = http_get(stub.url() + "/hundred", milliseconds(5000), HttpBody::discard);
  ASSERT_TRUE(discarded) << discarded.error().message;
  EXPECT_EQ(discarded->body, "");
  read = http_get(stub.url() + "/hundred", milliseconds(5000), HttpBody::read);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->body.size(), 100u);

  auto timed_out = http_get(stub.url() + "/late", milliseconds(200), HttpBody::read);
  ASSERT_FALSE(timed_out);
  auto patient = http_get(stub.url() + "/late", milliseconds(5000), HttpBody::read);
  ASSERT_TRUE(patient) << patient.error().message;
  EXPECT_EQ(patient->body, "late");
}

TEST(HttpGet, ConnectionRefusedIsFailure) {
  std::string url;
  {
    HttpStub gone;  // take a free port, then leave it with no listener
    ASSERT_NE(gone.port(), 0) << gone.error();
    url = gone.url() + "/health";
  }
  for (HttpBody mode : {HttpBody::read, HttpBody::discard}) {
    auto r = http_get(url, milliseconds(3000), mode);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("Couldn't connect to server"), std::string::npos)
        << r.error().message;
  }
}

TEST(HttpGet, SilentServerEndsAtTimeLimit) {
  HttpStub stub;
  ASSERT_NE(stub.port(), 0) << stub.error();
  stub.set_mode(HttpStub::Mode::never_answer);
  stub.set_route("/slow", HttpStub::Route{200, "late", HttpStub::Mode::normal, milliseconds(3000), {}});
  for (const char* path : {"/hold", "/slow"}) {
    SCOPED_TRACE(path);
    if (std::string(path) == "/slow") stub.set_mode(HttpStub::Mode::normal);
    auto start = Clock::now();
    auto r = http_get(stub.url() + path, milliseconds(400), HttpBody::discard);
    auto elapsed = Clock::now() - start;
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("Timeout was reached"), std::string::npos) << r.error().message;
    EXPECT_GE(elapsed, milliseconds(350));
    EXPECT_LT(elapsed, milliseconds(400 + 5000)) << "outlived its time limit";
  }
}

TEST(HttpGet, OnlyHttpAndHttpsAreAllowed) {
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/", "gopher://127.0.0.1/"}) {
    SCOPED_TRACE(url);
    auto r = http_get(url, milliseconds(2000), HttpBody::read);
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().message.empty());
  }
}

TEST(HttpGet, UntrustedCertificateIsRejected) {
  // A local TLS server with a self-signed certificate must not be trusted.
  std::signal(SIGPIPE, SIG_IGN);  // TLS writes may meet a closed socket
  ScopedTempDir dir("tls");
  std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
  auto made = run_program({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                           "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"});
  if (made.status != 0) GTEST_SKIP() << "openssl cannot make a test certificate: " << made.err;

  std::string port;
  {
    HttpStub probe;  // borrow a free port
    ASSERT_NE(probe.port(), 0) << probe.error();
    port = std::to_string(probe.port());
  }
  // Serves until the end of the test, which kills it.
  auto server = start_program({"openssl", "s_server", "-accept", "127.0.0.1:" + port, "-cert", cert, "-key", key,
                               "-www", "-quiet"});
  ASSERT_GT(server.pid(), 0) << server.wait().err;
  std::string url = "https://127.0.0.1:" + port + "/";
  Result<HttpResponse> r = fail("not tried");
  for (int i = 0; i < 100; ++i) {
    r = http_get(url, milliseconds(3000), HttpBody::read);
    if (r || r.error().message.find("Couldn't connect") == std::string::npos) break;
    std::this_thread::sleep_for(milliseconds(50));
  }
  ASSERT_FALSE(r) << "status " << r->status;
  EXPECT_NE(r.error().message.find("certificate"), std::string::npos) << r.error().message;
}

}  // namespace
}  // namespace pinloom
