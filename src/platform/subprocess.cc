#include "platform/subprocess.h"

#include "platform/fs.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace pinloom {

namespace {

// Owns one descriptor until it is released to a Subprocess or closed.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

// Owns a posix_spawn file-actions object.
struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

// Owns a posix_spawn attribute object.
struct SpawnAttr {
  posix_spawnattr_t attr;
  SpawnAttr() { posix_spawnattr_init(&attr); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

}  // namespace

static void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Move `fd` above the standard descriptors. When our own 0, 1 or 2 is closed,
// pipe2 may hand out one of them, and the child's dup2 sequence would then
// overwrite a pipe end before it is copied.
static Result<void> lift_above_stdio(Fd& fd) {
  if (fd.fd > 2) return {};
  int lifted = ::fcntl(fd.fd, F_DUPFD_CLOEXEC, 3);
  if (lifted < 0) return fail(os_error_text(errno));
  ::close(fd.fd);
  fd.fd = lifted;
  return {};
}

// Make a close-on-exec pipe whose ends are both above the standard descriptors.
static Result<void> make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(os_error_text(errno));
  read_end.fd = fds[0];
  write_end.fd = fds[1];
  if (auto r = lift_above_stdio(read_end); !r) return r;
  return lift_above_stdio(write_end);
}

// Read what is available on `fd` into `sink`. Returns false at end of file.
static Result<bool> read_available(int fd, std::string& sink) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      sink.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    return fail(os_error_text(errno));
  }
}

// Wait for the child `pid`, retrying interrupted waits.
static Result<int> wait_for(pid_t pid) {
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, 0);
    if (r == pid) return status;
    if (r < 0 && errno == EINTR) continue;
    return fail(os_error_text(r < 0 ? errno : ECHILD));
  }
}

bool SubprocessOutput::exited_ok() const {
  return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
}

std::string SubprocessOutput::status_text() const {
  if (WIFEXITED(wait_status)) return "exit status: " + std::to_string(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) return "signal: " + std::to_string(WTERMSIG(wait_status));
  return "unrecognised wait status: " + std::to_string(wait_status);
}

Result<Subprocess> Subprocess::spawn(const std::vector<std::string>& argv, bool pipe_stdin) {
  if (argv.empty()) return fail(os_error_text(EINVAL));
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) {
    // A NUL would silently cut the argument short.
    if (a.find('\0') != std::string::npos) return fail(os_error_text(EINVAL));
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);

  Fd in_read, in_write, out_read, out_write, err_read, err_write;
  if (pipe_stdin) {
    if (auto r = make_pipe(in_read, in_write); !r) return fail(r.error());
  }
  if (auto r = make_pipe(out_read, out_write); !r) return fail(r.error());
  if (auto r = make_pipe(err_read, err_write); !r) return fail(r.error());

  // dup2 clears close-on-exec on the copies, so the child keeps exactly 0, 1
  // and 2; every other descriptor of ours is close-on-exec and vanishes.
  FileActions fa;
  if (pipe_stdin) {
    posix_spawn_file_actions_adddup2(&fa.actions, in_read.fd, 0);
  } else {
    posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&fa.actions, out_write.fd, 1);
  posix_spawn_file_actions_adddup2(&fa.actions, err_write.fd, 2);
  // Descriptors we inherited without close-on-exec are not the child's
  // business either.
  posix_spawn_file_actions_addclosefrom_np(&fa.actions, 3);

  // We ignore SIGPIPE, and ignored signals survive exec; give the child the
  // default dispositions and an empty mask so it behaves as if run by a shell.
  SpawnAttr sa;
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&sa.attr, &defaults);
  posix_spawnattr_setsigmask(&sa.attr, &empty);
  posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, args[0], &fa.actions, &sa.attr, args.data(), environ);
  if (rc != 0) return fail(os_error_text(rc));

  Subprocess child;
  child.m_pid = pid;
  child.m_stdout_fd = out_read.release();
  child.m_stderr_fd = err_read.release();
  if (pipe_stdin) {
    child.m_stdin_fd = in_write.release();
    // Non-blocking, so write_stdin can keep draining the child's output
    // while the child is busy writing instead of reading.
    int flags = ::fcntl(child.m_stdin_fd, F_GETFL);
    if (flags >= 0) ::fcntl(child.m_stdin_fd, F_SETFL, flags | O_NONBLOCK);
  }
  return child;
}

Subprocess::Subprocess(Subprocess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_stdin_fd(std::exchange(other.m_stdin_fd, -1)),
      m_stdout_fd(std::exchange(other.m_stdout_fd, -1)),
      m_stderr_fd(std::exchange(other.m_stderr_fd, -1)),
      m_out(std::move(other.m_out)),
      m_err(std::move(other.m_err)) {}

Subprocess& Subprocess::operator=(Subprocess&& other) noexcept {
  if (this != &other) {
    close_all();
    m_pid = std::exchange(other.m_pid, -1);
    m_stdin_fd = std::exchange(other.m_stdin_fd, -1);
    m_stdout_fd = std::exchange(other.m_stdout_fd, -1);
    m_stderr_fd = std::exchange(other.m_stderr_fd, -1);
    m_out = std::move(other.m_out);
    m_err = std::move(other.m_err);
  }
  return *this;
}

Subprocess::~Subprocess() { close_all(); }

void Subprocess::close_all() {
  close_fd(m_stdin_fd);
  close_fd(m_stdout_fd);
  close_fd(m_stderr_fd);
  if (m_pid > 0) {
    // Reap a child that was never finished, so no zombie is left behind.
    ::kill(m_pid, SIGKILL);
    (void)wait_for(m_pid);  // nothing more can be done if the wait fails
    m_pid = -1;
  }
}

Result<void> Subprocess::write_stdin(std::string_view data) {
  if (m_stdin_fd < 0) return fail(os_error_text(EBADF));
  while (!data.empty()) {
    // Watch the output pipes too: a child that answers while it still reads
    // would otherwise fill its output pipe and never read the rest of ours.
    pollfd fds[3] = {{m_stdin_fd, POLLOUT, 0}, {m_stdout_fd, POLLIN, 0}, {m_stderr_fd, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (fds[1].revents != 0) {
      auto more = read_available(m_stdout_fd, m_out);
      if (!more) return fail(more.error());
      if (!*more) close_fd(m_stdout_fd);
    }
    if (fds[2].revents != 0) {
      auto more = read_available(m_stderr_fd, m_err);
      if (!more) return fail(more.error());
      if (!*more) close_fd(m_stderr_fd);
    }
    if (fds[0].revents == 0) continue;
    ssize_t n = ::write(m_stdin_fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return fail(os_error_text(errno));
    }
    if (n == 0) return fail("failed to write whole buffer");
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<SubprocessOutput> Subprocess::finish() {
  if (m_pid <= 0) return fail(os_error_text(ECHILD));
  close_fd(m_stdin_fd);  // end of file for the child

  while (m_stdout_fd >= 0 || m_stderr_fd >= 0) {
    pollfd fds[2] = {{m_stdout_fd, POLLIN, 0}, {m_stderr_fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (fds[0].revents != 0) {
      auto more = read_available(m_stdout_fd, m_out);
      if (!more) return fail(more.error());
      if (!*more) close_fd(m_stdout_fd);
    }
    if (fds[1].revents != 0) {
      auto more = read_available(m_stderr_fd, m_err);
      if (!more) return fail(more.error());
      if (!*more) close_fd(m_stderr_fd);
    }
  }

  auto status = wait_for(std::exchange(m_pid, -1));
  if (!status) return fail(status.error());
  SubprocessOutput output;
  output.wait_status = *status;
  output.out = std::move(m_out);
  output.err = std::move(m_err);
  return output;
}

Result<SubprocessOutput> run_capture(const std::vector<std::string>& argv) {
  auto child = Subprocess::spawn(argv, /*pipe_stdin=*/false);
  if (!child) return fail(child.error());
  return child->finish();
}

}  // namespace pinloom
