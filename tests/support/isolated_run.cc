#include "support/isolated_run.h"

namespace pinloom {

PinloomRun run_pinloom_isolated(const std::vector<std::string>& args,
                                const std::vector<std::string>& env) {
  // env(1) clears the environment, sets `env` and execs the binary by its
  // absolute path, so the PATH under test is not used to find pinloom itself.
  std::vector<std::string> argv{"/usr/bin/env", "-i"};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.push_back(PINLOOM_TEST_PINLOOM_BIN);
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv);
}

}  // namespace pinloom
