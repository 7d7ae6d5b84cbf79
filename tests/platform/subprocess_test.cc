#include "platform/subprocess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace pinloom {
namespace {

// The tool ignores SIGPIPE in main(); tests that write to children must too,
// or a child closing its input would kill the test binary.
void ignore_sigpipe() { std::signal(SIGPIPE, SIG_IGN); }

TEST(Subprocess, MissingProgramFailsAtSpawn) {
  auto child = Subprocess::spawn({"pinloom-test-no-such-program"}, /*pipe_stdin=*/true);
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().message, os_error_text(ENOENT));
}

TEST(Subprocess, ReportsExitCodeOrSignal) {
  const struct {
    const char* script;
    bool ok;
    const char* status;
  } cases[] = {
      {"exit 0", true, "exit status: 0"},
      {"exit 2", false, "exit status: 2"},
      {"exit 255", false, "exit status: 255"},
      {"kill -9 $$", false, "signal: 9"},
      {"kill -TERM $$", false, "signal: 15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto done = run_capture({"sh", "-c", c.script});
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(done->exited_ok(), c.ok);
    EXPECT_EQ(done->status_text(), c.status);
  }
}

TEST(Subprocess, CapturesStdoutAndStderrSeparately) {
  auto done = run_capture({"sh", "-c", "printf 'to out'; printf 'to err\\n' >&2; exit 3"});
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(done->out, "to out");
  EXPECT_EQ(done->err, "to err\n");
  EXPECT_EQ(done->status_text(), "exit status: 3");
}

TEST(Subprocess, EchoesStdinBack) {
  ignore_sigpipe();
  // A large input makes cat answer while we still write: writing must keep
  // draining its output, or both sides wait on full pipes forever.
  std::string big(4 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  for (const std::string& input : {std::string("hello\nworld"), std::string(), big}) {
    SCOPED_TRACE(input.size());
    auto child = Subprocess::spawn({"cat"}, /*pipe_stdin=*/true);
    ASSERT_TRUE(child) << child.error().message;
    ASSERT_TRUE(child->has_stdin());
    auto sent = child->write_stdin(input);
    ASSERT_TRUE(sent) << sent.error().message;
    auto done = child->finish();
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_TRUE(done->exited_ok());
    EXPECT_TRUE(done->out == input);
    EXPECT_EQ(done->err, "");
  }
}

TEST(Subprocess, WithoutPipedStdinChildReadsEmptyInput) {
  auto child = Subprocess::spawn({"cat"}, /*pipe_stdin=*/false);
  ASSERT_TRUE(child) << child.error().message;
  EXPECT_FALSE(child->has_stdin());
  auto done = child->finish();
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_TRUE(done->exited_ok());
  EXPECT_EQ(done->out, "");
}

TEST(Subprocess, DrainsLargeOutputOnBothStreams) {
  // The child fills stderr first: a reader that waits for stdout to end
  // before touching stderr would never see either end.
  const std::size_t size = 24 * 1024 * 1024;
  const std::string script = "head -c " + std::to_string(size) + " /dev/zero >&2; head -c " +
                             std::to_string(size) + " /dev/zero; head -c 1000 /dev/zero >&2";
  auto done = run_capture({"sh", "-c", script});
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_TRUE(done->exited_ok());
  EXPECT_EQ(done->out.size(), size);
  EXPECT_EQ(done->err.size(), size + 1000);
  EXPECT_EQ(done->out.find_first_not_of('\0'), std::string::npos);
}

TEST(Subprocess, ChildThatStopsReadingGivesWriteError) {
  ignore_sigpipe();
  auto child = Subprocess::spawn({"true"}, /*pipe_stdin=*/true);
  ASSERT_TRUE(child) << child.error().message;
  auto sent = child->write_stdin(std::string(1024 * 1024, 'p'));
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message, os_error_text(EPIPE));
}

TEST(Subprocess, ChildSeesOnlyStandardDescriptors) {
  // Keep a second child alive so that its pipes exist in our process too.
  auto other = Subprocess::spawn({"cat"}, /*pipe_stdin=*/true);
  ASSERT_TRUE(other) << other.error().message;
  for (bool pipe_stdin : {true, false}) {
    SCOPED_TRACE(pipe_stdin);
    // The shell lists its own descriptors, which it inherited from us.
    auto child = Subprocess::spawn({"sh", "-c", "ls /proc/$$/fd"}, pipe_stdin);
    ASSERT_TRUE(child) << child.error().message;
    auto done = child->finish();
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(done->out, "0\n1\n2\n");
  }
}

TEST(Subprocess, ChildGetsDefaultSigpipe) {
  ignore_sigpipe();
  auto done = run_capture({"cat", "/proc/self/status"});
  ASSERT_TRUE(done) << done.error().message;
  std::istringstream lines(done->out);
  std::string line;
  unsigned long long ignored = ~0ull;
  while (std::getline(lines, line)) {
    if (line.rfind("SigIgn:", 0) == 0) ignored = std::stoull(line.substr(7), nullptr, 16);
  }
  ASSERT_NE(ignored, ~0ull) << "no SigIgn line";
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

TEST(Subprocess, DestructorKillsUnfinishedChild) {
  auto start = std::chrono::steady_clock::now();
  {
    auto child = Subprocess::spawn({"sleep", "60"}, /*pipe_stdin=*/true);
    ASSERT_TRUE(child) << child.error().message;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(Subprocess, FinishTwiceFails) {
  auto child = Subprocess::spawn({"true"}, /*pipe_stdin=*/false);
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->finish());
  EXPECT_FALSE(child->finish());
}

}  // namespace
}  // namespace pinloom
