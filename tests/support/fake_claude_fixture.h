#pragma once

// Puts a scripted `claude` on PATH for the lifetime of a FakeClaude object.
// Every `claude` started meanwhile, by the code under test or by a pinloom
// binary that inherits the environment, answers from the queue of replies and
// records its argument vector and the exact prompt bytes it read.
//
//   pinloom::FakeClaude claude;
//   claude.push_answer(R"({"symbolName": "X", "pins": [...]})");  // call 1
//   FakeReply limited;
//   limited.err = "rate limited\n";
//   limited.exit_code = 2;
//   claude.push(limited);                                         // call 2
//   ... run the code ...
//   EXPECT_EQ(claude.calls(), 2);
//   EXPECT_EQ(claude.prompt(2), expected_retry_prompt);
//   EXPECT_EQ(claude.argv(1)[5], "claude-opus-4-7");
//
// The constructor makes a temporary directory holding the queue and a bin/
// directory with a `claude` link to the fake client, prepends bin/ to PATH
// and sets FAKE_CLAUDE_DIR; the destructor restores both variables and
// removes the directory. One FakeClaude at a time per process. Like the
// tool's main(), the constructor sets SIGPIPE to be ignored.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace pinloom {

// One scripted reply of the fake client.
struct FakeReply {
  std::string out{};       // bytes written to standard output
  std::string err{};       // bytes written to standard error
  int exit_code = 0;
  int signal = 0;          // when non-zero, die by this signal after writing
  bool read_stdin = true;  // false: close standard input unread, record no prompt
  double sleep_seconds = 0;  // sleep after reading the prompt, before answering
  bool leave_grandchild = false;  // exit leaving a grandchild that holds the output open
};

class FakeClaude {
 public:
  FakeClaude();
  ~FakeClaude();
  FakeClaude(const FakeClaude&) = delete;
  FakeClaude& operator=(const FakeClaude&) = delete;

  // Queue `reply` for the next call not yet scripted.
  void push(const FakeReply& reply);
  // Queue a successful call whose envelope carries `answer` as its result.
  void push_answer(std::string_view answer);
  // Answer every call beyond the queue with `reply`.
  void set_default(const FakeReply& reply);
  // The same for the calls about one chip directory, named by the last
  // component of its path: once either is used for `chip`, its calls take
  // their replies only from its own queue, in the order they come.
  void push_for(const std::string& chip, const FakeReply& reply);
  void set_default_for(const std::string& chip, const FakeReply& reply);
  // The number of calls about `chip` so far (with a queue of its own).
  int calls_for(const std::string& chip) const;

  // Take every `claude` off PATH: the fake's link is removed and so is every
  // PATH entry holding a program of that name, so no real client can run.
  void hide();

  // The number of calls made so far.
  int calls() const;
  // The argument vector of call `call` (1-based), argv[0] included.
  std::vector<std::string> argv(int call) const;
  // The exact bytes call `call` read from its standard input.
  std::string prompt(int call) const;
  // The process id of call `call`, or of the grandchild it left behind;
  // -1 when not recorded (yet).
  int pid(int call) const;
  int grandchild_pid(int call) const;

  // A typical success envelope of the real client around `result`, with
  // duration_ms 1200 and total_cost_usd 0.05.
  static std::string envelope(std::string_view result);

  // The queue directory.
  const std::filesystem::path& dir() const { return m_dir; }

 private:
  void write_reply(const std::string& prefix, const FakeReply& reply) const;

  ScopedTempDir m_root{"fake-claude"};
  std::filesystem::path m_dir;
  std::filesystem::path m_bin;
  std::optional<std::string> m_old_path;
  std::optional<std::string> m_old_queue;
  int m_scripted = 0;
  std::map<std::string, int> m_scripted_for;
};

}  // namespace pinloom
