#pragma once

// The one way tests run a program: in a process group of its own, standard
// input /dev/null, its output in files (or on a pseudo terminal), and killed
// with its whole group after a time limit, so no test hangs on it.
//
//   auto r = run_program({"xmllint", "--noout", file});
//   EXPECT_EQ(r.status, 0) << r.err;
//
//   auto run = start_program({PINLOOM_TEST_PINLOOM_BIN, "extract", dir});
//   ... run.signal(SIGTERM) ...
//   ProgramRun r = run.wait();
//   EXPECT_FALSE(r.timed_out);
//
// argv[0] is searched on the test's PATH. Descriptors the test holds without
// close-on-exec are inherited, as they would be from a careless caller.

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/temp_dir.h"

namespace pinloom {

// What one run of a program left behind.
struct ProgramRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  double seconds = 0;
  long max_rss_kib = 0;  // peak resident size of the process and its children
  bool timed_out = false;
};

struct RunOptions {
  // The whole environment as "NAME=value" entries; the test's own when absent.
  std::optional<std::vector<std::string>> env = std::nullopt;
  // Standard output and error on one pseudo terminal instead of files: `out`
  // holds what the terminal received from both, as written ("\n" arrives as
  // "\r\n"), and `err` stays empty.
  bool terminal = false;
  // Killed with its whole group once this has passed since the start.
  std::chrono::seconds limit{120};
};

// A started program; waited for (and its group killed) at most once.
class StartedProgram {
 public:
  StartedProgram(StartedProgram&& other) noexcept;
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;
  StartedProgram& operator=(StartedProgram&&) = delete;
  ~StartedProgram();

  // The process id, or -1 when it could not start.
  pid_t pid() const { return m_pid; }
  // Send `sig` to the program itself (not its group).
  void signal(int sig) const;
  // What the program has written to standard output so far (files only).
  std::string out_so_far() const;
  // Wait until it ends or its time limit passes; then kill its group.
  ProgramRun wait();

 private:
  friend StartedProgram start_program(const std::vector<std::string>& argv, const RunOptions& options);
  explicit StartedProgram(std::chrono::seconds limit);
  void drain_terminal();

  ScopedTempDir m_scratch{"run"};
  pid_t m_pid = -1;
  bool m_on_terminal = false;
  int m_terminal = -1;  // the pseudo terminal's controlling side, until no one writes to it
  std::string m_screen;
  std::string m_spawn_error;
  std::chrono::steady_clock::time_point m_start;
  std::chrono::seconds m_limit;
};

// Start `argv` as `options` say.
StartedProgram start_program(const std::vector<std::string>& argv, const RunOptions& options = {});

// start_program, then wait.
ProgramRun run_program(const std::vector<std::string>& argv, const RunOptions& options = {});

// True while `pid` names a process that is not a zombie.
bool process_alive(pid_t pid);

// Wait up to `limit` for `pid` to be gone; true when it is.
bool wait_until_gone(pid_t pid, std::chrono::seconds limit);

}  // namespace pinloom
