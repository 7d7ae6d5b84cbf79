#pragma once

// Run the built `pinloom` with exactly the environment a test chooses, for
// commands whose behaviour depends on PATH (the `claude` lookup) and HOME.

#include <string>
#include <vector>

#include "support/run_pinloom.h"

namespace pinloom {

// Run PINLOOM_TEST_PINLOOM_BIN with `args` and nothing in its environment but
// the "NAME=value" entries of `env`; standard input is /dev/null and both
// output streams are pipes.
PinloomRun run_pinloom_isolated(const std::vector<std::string>& args,
                                const std::vector<std::string>& env);

}  // namespace pinloom
