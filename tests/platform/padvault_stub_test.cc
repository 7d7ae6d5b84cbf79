// The standalone padvault_stub program used by demos and benchmarks.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "platform/http.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

using std::chrono::milliseconds;

// The directory is fixed at compile time by a macro. The tests skip themselves when no program
// exists at this path.
const std::filesystem::path k_stub_bin = std::filesystem::path(PINLOOM_TEST_BINARY_DIR) / "tests" / "padvault_stub";

// Start padvault_stub with `args`; `first_line` gets its first line of output
// (waited for 5 s at most, and only while it runs).
StartedProgram start_stub(const std::vector<std::string>& args, std::string& first_line) {
  std::vector<std::string> argv{k_stub_bin.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  auto stub = start_program(argv);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The loop ends at the first full line, when the program exits, or at the deadline. In the last
  // two cases `first_line` is left untouched, so callers should pass an empty string and check it
  // afterwards.
  for (std::string out; process_alive(stub.pid()) && std::chrono::steady_clock::now() < deadline;) {
    out = stub.out_so_far();
    if (auto end = out.find('\n'); end != std::string::npos) {
      first_line = out.substr(0, end);
      break;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  return stub;
}

TEST(PadvaultStub, ServesRoutesUntilTerminated) {
  if (!std::filesystem::exists(k_stub_bin)) GTEST_SKIP() << "padvault_stub not built at " << k_stub_bin;
  ScopedTempDir dir("padvault-stub");
  const auto svg_file = dir / "drawing.svg";
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  ASSERT_TRUE(write_file(svg_file, svg));

  std::string first_line;
  // Port 0 lets the system pick a free port, which the test then learns from the first line. A
  // route is a path, "=", a status and optionally ":" with a file to serve as the body; other
  // paths get the default status.
  auto stub = start_stub({"--port", "0", "--route", "/fp/export/svg/Package_SO/SOIC-8=200:" + svg_file.string(),
                          "--route", "/health=200", "--default", "410"},
                         first_line);
  ASSERT_EQ(first_line.rfind("listening on ", 0), 0u) << first_line << stub.wait().err;
  // "listening on " is 13 characters long, so the rest of the line is the port.
  std::string base = "http://127.0.0.1:" + first_line.substr(13);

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

  // Exit status 0 shows that the program handles SIGTERM and shuts down, rather than being killed
  // by it.
  stub.signal(SIGTERM);
  EXPECT_EQ(stub.wait().status, 0);
}

// Each argument list must make the program exit by itself. One that was wrongly accepted would
// leave a server running, which shows up as a timeout.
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
    std::vector<std::string> argv{k_stub_bin.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = run_program(argv);
    EXPECT_FALSE(r.timed_out);
    // Nothing on standard output means that the "listening on" line was not printed before the
    // refusal.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.status, 0);
  }
}

}  // namespace
}  // namespace pinloom
