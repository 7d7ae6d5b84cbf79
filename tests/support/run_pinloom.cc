#include "support/run_pinloom.h"

#include <sys/wait.h>

#include "platform/subprocess.h"

namespace pinloom {

PinloomRun run_pinloom(const std::vector<std::string>& args) {
  std::vector<std::string> argv{PINLOOM_TEST_PINLOOM_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  PinloomRun run;
  auto child = Subprocess::spawn(argv, /*pipe_stdin=*/false);
  if (!child) {
    run.err = "spawn failed: " + child.error().message;
    return run;
  }
  auto done = child->finish();
  if (!done) {
    run.err = "wait failed: " + done.error().message;
    return run;
  }
  run.out = done->out;
  run.err = done->err;
  if (WIFEXITED(done->wait_status)) run.status = WEXITSTATUS(done->wait_status);
  else if (WIFSIGNALED(done->wait_status)) run.status = 128 + WTERMSIG(done->wait_status);
  return run;
}

}  // namespace pinloom
