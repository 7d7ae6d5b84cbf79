#include "support/run_pinloom.h"

#include <sys/wait.h>

#include "platform/subprocess.h"

namespace pinloom {

PinloomRun run_command(const std::vector<std::string>& argv) {
  PinloomRun run;
  auto done = run_capture(argv);
  if (!done) {
    run.err = "running pinloom failed: " + done.error().message;
    return run;
  }
  run.out = done->out;
  run.err = done->err;
  if (WIFEXITED(done->wait_status)) run.status = WEXITSTATUS(done->wait_status);
  else if (WIFSIGNALED(done->wait_status)) run.status = 128 + WTERMSIG(done->wait_status);
  return run;
}

PinloomRun run_pinloom(const std::vector<std::string>& args) {
  std::vector<std::string> argv{PINLOOM_TEST_PINLOOM_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv);
}

}  // namespace pinloom
