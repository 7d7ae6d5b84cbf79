#include <csignal>
#include <cstdio>

#include "cli/cli.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a child closing its stdin must not kill us
  pinloom::Cli cli;
  if (auto status = pinloom::parse_cli(argc, argv, cli)) return *status;
  int status = pinloom::run(cli);
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}
