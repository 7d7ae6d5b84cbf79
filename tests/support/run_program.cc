#include "support/run_program.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pinloom {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A new pseudo terminal: its controlling side (non-blocking) and the name of
// the side the program gets; -1 when none could be had.
static int open_terminal(std::string& name) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master < 0) return -1;
  const char* slave = ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
  if (slave == nullptr) {
    ::close(master);
    return -1;
  }
  name = slave;
  return master;
}

StartedProgram::StartedProgram(std::chrono::seconds limit) : m_start(Clock::now()), m_limit(limit) {}

StartedProgram::StartedProgram(StartedProgram&& other) noexcept
    : m_scratch(std::move(other.m_scratch)),
      m_pid(std::exchange(other.m_pid, -1)),
      m_on_terminal(other.m_on_terminal),
      m_terminal(std::exchange(other.m_terminal, -1)),
      m_screen(std::move(other.m_screen)),
      m_spawn_error(std::move(other.m_spawn_error)),
      m_start(other.m_start),
      m_limit(other.m_limit) {}

StartedProgram::~StartedProgram() {
  if (m_pid > 0) {
    m_limit = std::chrono::seconds(0);
    (void)wait();
  }
  if (m_terminal >= 0) ::close(m_terminal);
}

StartedProgram start_program(const std::vector<std::string>& argv, const RunOptions& options) {
  StartedProgram program(options.limit);
  const fs::path out_file = program.m_scratch / "stdout";
  const fs::path err_file = program.m_scratch / "stderr";
  std::string terminal_name;
  program.m_on_terminal = options.terminal;
  if (options.terminal && (program.m_terminal = open_terminal(terminal_name)) < 0) {
    program.m_spawn_error = "no pseudo terminal";
    return program;
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // Every set-up step is checked: a half-set-up child would run with our
  // terminal or our process group, and a hung test would be the result.
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (options.terminal) {
    if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions, 1, terminal_name.c_str(), O_RDWR | O_NOCTTY, 0);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    const int flags = O_WRONLY | O_CREAT | O_TRUNC;
    if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), flags, 0644);
    if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), flags, 0644);
  }
  if (rc == 0) rc = posix_spawnattr_init(&attr);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &defaults);
  if (rc == 0) rc = posix_spawnattr_setpgroup(&attr, 0);
  if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  if (options.env) {
    for (const auto& e : *options.env) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
  }
  program.m_start = Clock::now();
  char** envp = options.env ? env.data() : environ;
  if (rc == 0) rc = ::posix_spawnp(&program.m_pid, args[0], &actions, &attr, args.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    program.m_pid = -1;
    program.m_spawn_error = "cannot start " + argv[0] + ": " + std::strerror(rc);
  }
  return program;
}

void StartedProgram::signal(int sig) const {
  if (m_pid > 0) ::kill(m_pid, sig);
}

std::string StartedProgram::out_so_far() const { return slurp(m_scratch / "stdout"); }

// Read what the terminal holds now; close it once no process writes to it
// any more and everything is read.
void StartedProgram::drain_terminal() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(m_terminal, buffer, sizeof buffer);
    if (n > 0) {
      m_screen.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    ::close(m_terminal);  // EIO: the last writer has gone
    m_terminal = -1;
    return;
  }
}

ProgramRun StartedProgram::wait() {
  ProgramRun run;
  if (m_pid <= 0) {
    run.err = m_spawn_error;
    return run;
  }
  // Readable once the program has ended, so a quick one costs no polling
  // delay; without it, look every few milliseconds.
  // (Debian 12's <sys/pidfd.h> cannot be used from C++: it lacks extern "C".)
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
  int wait_status = 0;
  rusage usage{};
  for (;;) {
    if (::wait4(m_pid, &wait_status, WNOHANG, &usage) == m_pid) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_start + m_limit - Clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      ::kill(-m_pid, SIGKILL);
      ::wait4(m_pid, &wait_status, 0, &usage);
      break;
    }
    pollfd watched[2];
    nfds_t count = 0;
    if (ended >= 0) watched[count++] = pollfd{ended, POLLIN, 0};
    if (m_terminal >= 0) watched[count++] = pollfd{m_terminal, POLLIN, 0};
    const long long timeout = ended >= 0 ? left.count() : std::min<long long>(left.count(), 5);
    (void)::poll(watched, count, static_cast<int>(std::min<long long>(timeout, 1000)));  // EINTR: look again
    if (m_terminal >= 0) drain_terminal();
  }
  if (ended >= 0) ::close(ended);
  ::kill(-m_pid, SIGKILL);  // nothing of the run's own group may outlive it
  m_pid = -1;
  run.seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
  run.max_rss_kib = usage.ru_maxrss;
  if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) run.status = 128 + WTERMSIG(wait_status);
  if (m_on_terminal) {
    // The last bytes may still be on their way through the terminal.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (m_terminal >= 0 && Clock::now() < deadline) {
      pollfd watched{m_terminal, POLLIN, 0};
      (void)::poll(&watched, 1, 20);
      drain_terminal();
    }
    run.out = std::move(m_screen);
  } else {
    run.out = slurp(m_scratch / "stdout");
    run.err = slurp(m_scratch / "stderr");
  }
  return run;
}

ProgramRun run_program(const std::vector<std::string>& argv, const RunOptions& options) {
  return start_program(argv, options).wait();
}

bool process_alive(pid_t pid) {
  if (pid <= 0 || ::kill(pid, 0) != 0) return false;
  // A zombie still answers kill(0); its state letter says it is dead.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] != 'Z';
}

bool wait_until_gone(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (process_alive(pid)) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace pinloom
