#pragma once

// Runs the built `pinloom` binary as a user would and captures what it printed.
//
//   auto r = pinloom::run_pinloom({"extract", chip.string(), "--json-only"});
//   EXPECT_EQ(r.status, 0);
//   EXPECT_EQ(r.out, "OK: ...\n");
//
// The child inherits the test's environment, so a FakeClaude in scope is the
// `claude` it runs.

#include <string>
#include <vector>

namespace pinloom {

struct PinloomRun {
  int status = -1;  // exit status, or 128 + signal for a killed process
  std::string out;
  std::string err;
};

// Run PINLOOM_TEST_PINLOOM_BIN with `args` and wait for it.
PinloomRun run_pinloom(const std::vector<std::string>& args);

// Run `argv` (argv[0] searched on PATH) with no standard input and wait for it.
PinloomRun run_command(const std::vector<std::string>& argv);

}  // namespace pinloom
