/*
 * Runs real child programs to check spawning, feeding input, collecting output, time limits and
 * signals. A child is started with `spawn`, may be written to, and is ended by one call to
 * `finish`, which gives the captured output and the exit status; `run_capture` does this in one
 * step. Several tests have the shell print process ids, so that they can check through /proc what
 * became of the child's own children. The last test covers catching termination signals in this
 * process.
 */
#include "platform/subprocess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "support/temp_dir.h"

#include <fstream>
#include <thread>
#include <unistd.h>

namespace pinloom {
namespace {

// The tool ignores SIGPIPE in main(); tests that write to children must too,
// or a child closing its input would kill the test binary.
void ignore_sigpipe() { std::signal(SIGPIPE, SIG_IGN); }

// The failed start is reported by `spawn` itself, with the system's text for ENOENT, and not later
// as a child with an odd exit code.
TEST(Subprocess, MissingProgramFailsAtSpawn) {
  auto child = Subprocess::spawn({"pinloom-test-no-such-program"}, /*pipe_stdin=*/true);
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().message, os_error_text(ENOENT));
}

// In the shell `$$` is its own process id, so the kill rows end the shell by a signal rather than
// an exit code.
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
  // A nonzero exit is still a successful capture: the result holds a value, and the 3 is found
  // only in its status.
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
  // The pattern repeats every 251 bytes, a prime, so it does not line up with power-of-two
  // buffers, and a lost or swapped block changes the content. It includes zero bytes and bytes
  // above 127.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  for (const std::string& input : {std::string("hello\nworld"), std::string(), big}) {
    SCOPED_TRACE(input.size());
    auto child = Subprocess::spawn({"cat"}, /*pipe_stdin=*/true);
    ASSERT_TRUE(child) << child.error().message;
    ASSERT_TRUE(child->has_stdin());
    auto sent = child->write_stdin(input);
    ASSERT_TRUE(sent) << sent.error().message;
    // cat ends only when its input reaches the end, so the pipe has to be closed for this to
    // return. That also holds for the empty input.
    auto done = child->finish();
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_TRUE(done->exited_ok());
    // A failing EXPECT_EQ would print both strings, up to 4 MiB each.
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
  // 24 MiB is far more than a pipe holds, so each stream has to be drained while the child runs.
  // The final 1000 bytes return to stderr after stdout has been used.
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
  // 1 MiB does not fit in a default pipe buffer, so the write cannot finish before `true` exits.
  // The write then fails with EPIPE, provided SIGPIPE is ignored.
  auto sent = child->write_stdin(std::string(1024 * 1024, 'p'));
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message, os_error_text(EPIPE));
}

TEST(Subprocess, ChildSeesOnlyStandardDescriptors) {
  // Keep a second child alive so that its pipes exist in our process too.
  auto other = Subprocess::spawn({"cat"}, /*pipe_stdin=*/true);
  ASSERT_TRUE(other) << other.error().message;
  // Without a pipe the child must still have a descriptor 0, so the list is the same in both
  // rounds.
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

// An ignored signal stays ignored across exec, so the setting made here would pass to the child
// unless it is reset on the way.
TEST(Subprocess, ChildGetsDefaultSigpipe) {
  ignore_sigpipe();
  auto done = run_capture({"cat", "/proc/self/status"});
  ASSERT_TRUE(done) << done.error().message;
  std::istringstream lines(done->out);
  std::string line;
  // All bits set marks "line not found", so a missing line is not mistaken for an empty mask.
  unsigned long long ignored = ~0ull;
  while (std::getline(lines, line)) {
    if (line.rfind("SigIgn:", 0) == 0) ignored = std::stoull(line.substr(7), nullptr, 16);
  }
  ASSERT_NE(ignored, ~0ull) << "no SigIgn line";
  // Signal n is bit n - 1 of the mask: SIGPIPE is 13 on Linux, so bit 12, or 0x1000, must be
  // clear.
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

TEST(Subprocess, DestructorKillsUnfinishedChild) {
  // The child sleeps for 60 seconds. Leaving the block in under 30 shows that the destructor ended
  // it instead of waiting.
  auto start = std::chrono::steady_clock::now();
  {
    auto child = Subprocess::spawn({"sleep", "60"}, /*pipe_stdin=*/true);
    ASSERT_TRUE(child) << child.error().message;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "waited for the child's minute";
}

TEST(Subprocess, FinishTwiceFails) {
  auto child = Subprocess::spawn({"true"}, /*pipe_stdin=*/false);
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->finish());
  EXPECT_FALSE(child->finish());
}

// True while `pid` is a live process (not a zombie).
bool alive(pid_t pid) {
  // The state letter follows the program name, which is in parentheses and may itself contain
  // spaces or a ")", hence the search from the end. The letter is two characters after it. For a
  // process that no longer exists the text is empty, and the answer is false.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
}

// Wait up to ten seconds for `pid` to be gone.
bool gone(pid_t pid) {
  // The processes asked about are children of our children, which we cannot wait for directly, so
  // this has to poll.
  for (int i = 0; i < 500 && alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return !alive(pid);
}

TEST(Subprocess, RunsInAProcessGroupOfItsOwnWhenAsked) {
  for (bool own : {true, false}) {
    SCOPED_TRACE(own);
    SpawnOptions options;
    options.own_process_group = own;
    // The fifth field of /proc/self/stat is the process group.
    auto child = Subprocess::spawn({"sh", "-c", "echo $$; cut -d' ' -f5 /proc/$$/stat"}, options);
    ASSERT_TRUE(child) << child.error().message;
    auto done = child->finish();
    ASSERT_TRUE(done) << done.error().message;
    std::istringstream lines(done->out);
    long pid = 0, group = 0;
    lines >> pid >> group;
    // The leader of a new group has a group id equal to its process id; otherwise the child stays
    // in a group led by some other process.
    EXPECT_EQ(pid == group, own) << done->out;
  }
}

TEST(Subprocess, TimeLimitKillsTheChildAndItsGroup) {
  SpawnOptions options;
  options.own_process_group = true;
  options.time_limit = std::chrono::milliseconds(300);
  // The shell prints the id of its background sleep and then waits, so both are still running when
  // the 300 ms are up.
  auto child = Subprocess::spawn({"sh", "-c", "sleep 60 & echo $!; wait"}, options);
  ASSERT_TRUE(child) << child.error().message;
  auto done = child->finish();
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_TRUE(done->timed_out);
  EXPECT_TRUE(child->timed_out());
  EXPECT_EQ(done->status_text(), "signal: 9");
  // The conversion stops at the newline after the number.
  const pid_t sleeper = std::stoi(done->out);
  EXPECT_TRUE(gone(sleeper)) << "the child's own child outlived the time limit";

  // A child that never reads its input times out while we write, too.
  auto deaf = Subprocess::spawn({"sleep", "60"}, [] {
    SpawnOptions o;
    o.pipe_stdin = true;
    o.time_limit = std::chrono::milliseconds(300);
    return o;
  }());
  ASSERT_TRUE(deaf) << deaf.error().message;
  // 4 MiB is more than the pipe takes, so the write gets stuck until the time limit ends the
  // child.
  auto sent = deaf->write_stdin(std::string(4 << 20, 'p'));
  ASSERT_FALSE(sent);
  EXPECT_TRUE(deaf->timed_out());
}

TEST(Subprocess, GrandchildHoldingThePipesDoesNotHoldUsUp) {
  SpawnOptions options;
  options.own_process_group = true;
  // Once the child has exited, its output is read for at most this much longer.
  options.drain_after_exit = std::chrono::milliseconds(200);
  // The background sleep inherits stdout and stderr and keeps them open long
  // after the shell has exited.
  auto child = Subprocess::spawn({"sh", "-c", "sleep 60 & echo $!; echo done >&2"}, options);
  ASSERT_TRUE(child) << child.error().message;
  auto done = child->finish();
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_TRUE(done->exited_ok());
  // The leftover sleep is not a time-out of the child: the shell's own exit status 0 is what gets
  // reported.
  EXPECT_FALSE(done->timed_out);
  EXPECT_EQ(done->err, "done\n");
  EXPECT_TRUE(gone(std::stoi(done->out))) << "the stray was left running";
}

TEST(Subprocess, OutputBeyondItsLimitKeepsTheEnd) {
  SpawnOptions options;
  // The child writes 3000000 times "a" and then "END". The last 100 bytes are 97 of the letters
  // plus "END", and the other 2999903 are only counted.
  options.max_out = 100;
  // A limit of 0 keeps nothing, but the 5000 bytes must still be read and counted.
  options.max_err = 0;
  auto child = Subprocess::spawn(
      {"sh", "-c", "head -c 3000000 /dev/zero | tr '\\0' a; printf END; head -c 5000 /dev/zero >&2"}, options);
  ASSERT_TRUE(child) << child.error().message;
  auto done = child->finish();
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(done->out, std::string(97, 'a') + "END");
  EXPECT_EQ(done->out_cut, 3000003u - 100u);
  EXPECT_EQ(done->err, "");
  EXPECT_EQ(done->err_cut, 5000u);
}

TEST(Subprocess, ReportsEachWholeSecondWaited) {
  // 2.3 seconds contain two whole ones, so the callback gets 1 and 2 but no 3.
  auto child = Subprocess::spawn({"sleep", "2.3"}, SpawnOptions{});
  ASSERT_TRUE(child) << child.error().message;
  std::vector<long long> seen;
  auto done = child->finish([&](long long seconds) { seen.push_back(seconds); });
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(seen, (std::vector<long long>{1, 2}));
}

// Several children waited for in one poll loop, as `batch` does: each one's
// output is its own, and the quick one is done long before the slow one.
TEST(Subprocess, SeveralChildrenShareOnePollLoop) {
  std::vector<Subprocess> children;
  for (const char* script : {"sleep 0.5; printf slow", "printf quick; printf oops >&2; exit 4",
                             "head -c 200000 /dev/zero | tr '\\0' b"}) {
    auto child = Subprocess::spawn({"sh", "-c", script}, SpawnOptions{});
    ASSERT_TRUE(child) << child.error().message;
    children.push_back(std::move(*child));
  }
  std::vector<std::optional<SubprocessOutput>> outputs(children.size());
  std::vector<int> finish_order;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (finish_order.size() < children.size() && std::chrono::steady_clock::now() < deadline) {
    // The list is rebuilt each round, because a finished child must no longer be watched.
    std::vector<pollfd> fds;
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (!outputs[i]) children[i].watch(fds);
    }
    // The one-second timeout returns control to the loop, so its deadline is checked even when no
    // child writes anything.
    ASSERT_GE(::poll(fds.data(), fds.size(), 1000), 0);
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (outputs[i]) continue;
      // `collect` reports whether this child is done. `finish` is called only after that, so it
      // does not hold up the others.
      auto done = children[i].collect();
      ASSERT_TRUE(done) << done.error().message;
      if (!*done) continue;
      auto output = children[i].finish();
      ASSERT_TRUE(output) << output.error().message;
      outputs[i] = std::move(*output);
      finish_order.push_back(static_cast<int>(i));
    }
  }
  ASSERT_EQ(finish_order.size(), 3u);
  EXPECT_EQ(finish_order.back(), 0) << "the sleeping child cannot finish first";
  EXPECT_EQ(outputs[0]->out, "slow");
  EXPECT_EQ(outputs[1]->out, "quick");
  EXPECT_EQ(outputs[1]->err, "oops");
  EXPECT_EQ(outputs[1]->status_text(), "exit status: 4");
  EXPECT_EQ(outputs[2]->out, std::string(200000, 'b'));
}

TEST(Subprocess, SendSignalReachesTheWholeGroup) {
  ScopedTempDir dir("signal");
  const auto pid_file = dir / "sleeper.pid";
  SpawnOptions options;
  options.own_process_group = true;
  auto child = Subprocess::spawn({"sh", "-c", "sleep 60 & echo $! > " + pid_file.string() + "; wait"}, options);
  ASSERT_TRUE(child) << child.error().message;
  std::string text;
  // Waits up to 4 seconds. The file may not exist yet or may be empty; only the newline shows that
  // the whole number has been written.
  for (int i = 0; i < 400 && text.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    text = read_file(pid_file).value_or("");
  }
  ASSERT_NE(text.find('\n'), std::string::npos) << "the shell never reported its sleeper";
  const pid_t sleeper = std::stoi(text);
  child->send_signal(SIGTERM);
  auto done = child->finish();
  ASSERT_TRUE(done) << done.error().message;
  // The shell died from the signal itself; the sleeper, which we never signalled by its id, can
  // only have been reached through the group.
  EXPECT_EQ(done->status_text(), "signal: 15");
  EXPECT_TRUE(gone(sleeper)) << "the signal did not reach the child's own child";
}

TEST(CatchTerminationSignals, ReportsEachSignalInsteadOfEnding) {
  auto caught = catch_termination_signals();
  ASSERT_TRUE(caught) << caught.error().message;
  // SIGINT is raised twice in a row to check that repeats are not merged. Each signal must arrive
  // as one byte holding its number, in the order raised.
  for (int sig : {SIGTERM, SIGINT, SIGINT, SIGHUP}) ::raise(sig);
  std::vector<int> reported;
  unsigned char number = 0;
  while (::read(caught->get(), &number, 1) == 1) reported.push_back(number);
  EXPECT_EQ(reported, (std::vector<int>{SIGTERM, SIGINT, SIGINT, SIGHUP}));
  // Non-blocking: with nothing reported, a read says so at once.
  EXPECT_EQ(::read(caught->get(), &number, 1), -1);
  EXPECT_EQ(errno, EAGAIN);
  // Restores the defaults, since the handlers would otherwise stay in place for later tests and an
  // interrupt would not stop the test binary.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
}

}  // namespace
}  // namespace pinloom
