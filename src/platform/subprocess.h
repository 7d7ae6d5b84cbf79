#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/error.h"

namespace pinloom {

// What a finished child left behind.
struct SubprocessOutput {
  int wait_status = 0;  // as returned by waitpid
  std::string out, err;
  // Normal exit with code 0.
  bool exited_ok() const;
  // "exit status: 2" for a normal exit, "signal: 9" for a killed child.
  std::string status_text() const;
};

// A child with piped standard output and error, and standard input either
// piped or read from /dev/null. Every step fails on its own, so the caller
// can say which one went wrong. No descriptor of ours leaks into the child.
class Subprocess {
 public:
  // Start `argv` (argv[0] searched on PATH) with the environment and working
  // directory inherited. A missing program fails here.
  static Result<Subprocess> spawn(const std::vector<std::string>& argv, bool pipe_stdin);

  Subprocess(Subprocess&& other) noexcept;
  Subprocess& operator=(Subprocess&& other) noexcept;
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;
  // Kill and reap a child never finished.
  ~Subprocess();

  // True while the child's standard input is an open pipe of ours.
  bool has_stdin() const { return m_stdin_fd >= 0; }

  // Write all of `data` to the child's standard input, retrying EINTR; a
  // write that accepts zero bytes is an error, and so is a child that closed
  // its input (EPIPE). The error carries the operating system's text only.
  Result<void> write_stdin(std::string_view data);

  // Close standard input, drain standard output and error together until both
  // close, then wait for the child. A child can be finished only once.
  Result<SubprocessOutput> finish();

 private:
  Subprocess() = default;
  void close_all();

  pid_t m_pid = -1;
  int m_stdin_fd = -1;
  int m_stdout_fd = -1;
  int m_stderr_fd = -1;
  // Output drained so far; write_stdin reads too, so a chatty child never
  // blocks on a full pipe while we are still writing.
  std::string m_out, m_err;
};

// Run `argv` with no standard input and capture both output streams.
Result<SubprocessOutput> run_capture(const std::vector<std::string>& argv);

}  // namespace pinloom
