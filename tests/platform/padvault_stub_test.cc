// The standalone padvault_stub program used by demos and benchmarks.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/http.h"

extern char** environ;

namespace pinloom {
namespace {

using std::chrono::milliseconds;

const std::filesystem::path k_stub_bin = std::filesystem::path(PINLOOM_TEST_BINARY_DIR) / "tests" / "padvault_stub";

// A running padvault_stub whose first line of output has been read.
struct RunningStub {
  pid_t pid = -1;
  std::string first_line;
  ~RunningStub() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// Start padvault_stub with `args` and read its first output line (5 s at most).
bool start_stub(const std::vector<std::string>& args, RunningStub& stub) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  std::vector<char*> argv{const_cast<char*>(k_stub_bin.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int rc = ::posix_spawn(&stub.pid, k_stub_bin.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  if (rc != 0) {
    stub.pid = -1;
    ::close(fds[0]);
    return false;
  }
  char c;
  pollfd p{fds[0], POLLIN, 0};
  while (::poll(&p, 1, 5000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') stub.first_line += c;
  ::close(fds[0]);
  return true;
}

TEST(PadvaultStub, ServesRoutesUntilTerminated) {
  if (!std::filesystem::exists(k_stub_bin)) GTEST_SKIP() << "padvault_stub not built at " << k_stub_bin;
  auto svg_file = std::filesystem::path(::testing::TempDir()) /
                  ("padvault_stub_test_" + std::to_string(::getpid()) + ".svg");
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  std::ofstream(svg_file, std::ios::binary) << svg;

  RunningStub stub;
  ASSERT_TRUE(start_stub({"--port", "0", "--route", "/fp/export/svg/Package_SO/SOIC-8=200:" + svg_file.string(),
                          "--route", "/health=200", "--default", "410"},
                         stub));
  ASSERT_EQ(stub.first_line.rfind("listening on ", 0), 0u) << stub.first_line;
  std::string base = "http://127.0.0.1:" + stub.first_line.substr(13);

  const struct {
    const char* path;
    long status;
    std::string body;
  } cases[] = {
      {"/fp/export/svg/Package_SO/SOIC-8", 200, svg},
      {"/health", 200, ""},
      {"/elsewhere", 410, "not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = http_get(base + c.path, milliseconds(5000), HttpBody::read);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->body, c.body);
  }

  ASSERT_EQ(::kill(stub.pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(stub.pid, &status, 0), stub.pid);
  stub.pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::filesystem::remove(svg_file);
}

TEST(PadvaultStub, RejectsBadArguments) {
  if (!std::filesystem::exists(k_stub_bin)) GTEST_SKIP() << "padvault_stub not built at " << k_stub_bin;
  const std::vector<std::vector<std::string>> cases = {
      {},                                        // no port
      {"--port", "0", "--route", "/x"},          // no status
      {"--port", "0", "--route", "/x=abc"},      // status not a number
      {"--port", "70000"},                       // port out of range
      {"--port", "0", "--route", "/x=200:/nonexistent/pinloom-file"},
      {"--port", "0", "--bogus"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    RunningStub stub;
    ASSERT_TRUE(start_stub(args, stub));
    EXPECT_EQ(stub.first_line, "");
    int status = 0;
    ASSERT_EQ(::waitpid(stub.pid, &status, 0), stub.pid);
    stub.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
  }
}

}  // namespace
}  // namespace pinloom
