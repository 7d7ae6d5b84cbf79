#include "platform/subprocess.h"

#include "platform/fs.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace pinloom {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The process group of the running child started with own_process_group,
// for the termination-signal handler; 0 while there is none.
static volatile sig_atomic_t g_child_group = 0;

static void on_termination_signal(int sig) {
  const pid_t group = g_child_group;
  if (group > 0) (void)::kill(-group, SIGKILL);
  // SA_RESETHAND restored the default action on entry, and the signal stays
  // blocked until we return: raising it again ends the process with it.
  (void)::raise(sig);
}

// Install `handler` for SIGINT, SIGTERM and SIGHUP, leaving alone a signal
// that is ignored (started under nohup and the like). Returns false with
// errno set when a signal's action cannot be read or set; the signals before
// it keep their new handler.
static bool handle_termination_signals(void (*handler)(int), int flags) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) return false;
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    if (::sigaction(sig, &action, nullptr) != 0) return false;
  }
  return true;
}

void stop_children_on_termination_signals() {
  // Without the handler, only the death signal protects us.
  (void)handle_termination_signals(on_termination_signal, SA_RESETHAND);
}

// The write end of the pipe catch_termination_signals reports on; -1 before.
static volatile sig_atomic_t g_signal_pipe = -1;

static void report_termination_signal(int sig) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(sig);
  // A full pipe already holds more reports than anyone will read.
  ssize_t ignored = ::write(g_signal_pipe, &number, 1);
  (void)ignored;
  errno = saved;
}

static Failure fail_errno() { return fail(os_error_text(errno)); }

Result<Fd> catch_termination_signals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return fail_errno();
  Fd read_end(fds[0]);
  // The handler writes here for as long as the process lives.
  g_signal_pipe = fds[1];
  if (!handle_termination_signals(report_termination_signal, SA_RESTART)) return fail_errno();
  return read_end;
}

// Move `fd` above the standard descriptors. When our own 0, 1 or 2 is closed,
// pipe2 may hand out one of them, and the child's dup2 sequence would then
// overwrite a pipe end before it is copied.
static Result<void> lift_above_stdio(Fd& fd) {
  if (fd.get() > 2) return {};
  int lifted = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (lifted < 0) return fail_errno();
  fd.reset(lifted);
  return {};
}

// Make a close-on-exec pipe whose ends are both above the standard descriptors.
static Result<void> make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail_errno();
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  if (auto r = lift_above_stdio(read_end); !r) return r;
  return lift_above_stdio(write_end);
}

// The file `name` names on PATH, found as execvp would find it. Searched
// here rather than in the child, which may only make async-signal-safe calls.
static Result<std::string> find_program(const std::string& name) {
  if (name.empty()) return fail(os_error_text(ENOENT));
  if (name.find('/') != std::string::npos) return name;
  const char* env = std::getenv("PATH");
  std::string_view path = env != nullptr ? env : "/bin:/usr/bin";
  bool denied = false;
  for (;;) {
    const auto colon = path.find(':');
    std::string dir(path.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      denied = true;
    }
    if (colon == std::string_view::npos) break;
    path.remove_prefix(colon + 1);
  }
  return fail(os_error_text(denied ? EACCES : ENOENT));
}

namespace {
// Everything the child needs, prepared before fork.
struct ChildPlan {
  const char* program;
  char* const* argv;
  int stdin_fd;  // -1: read /dev/null
  int stdout_fd;
  int stderr_fd;
  int error_fd;  // the errno of a failed step goes here
  bool own_group;
  bool die_with_parent;
  pid_t parent;
};
}  // namespace

[[noreturn]] static void child_failed(int error_fd, int error) {
  ssize_t ignored = ::write(error_fd, &error, sizeof error);
  (void)ignored;  // the parent then sees no report, only our exit
  ::_exit(127);
}

// Runs in the forked child: only async-signal-safe calls until exec, since
// another thread of ours may have held a lock at the fork.
[[noreturn]] static void run_child(const ChildPlan& plan) {
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) child_failed(plan.error_fd, errno);
    if (old.sa_handler != SIG_IGN && ::sigaction(sig, &defaults, nullptr) != 0) child_failed(plan.error_fd, errno);
  }
  // We ignore SIGPIPE, and ignored signals survive exec; give the child the
  // default so it behaves as if run by a shell.
  if (::sigaction(SIGPIPE, &defaults, nullptr) != 0) child_failed(plan.error_fd, errno);
  if (plan.own_group && ::setpgid(0, 0) != 0) child_failed(plan.error_fd, errno);
  if (plan.die_with_parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_failed(plan.error_fd, errno);
    // The parent may have died before the request took effect.
    if (::getppid() != plan.parent) ::_exit(127);
  }
  int in = plan.stdin_fd;
  if (in < 0 && (in = ::open("/dev/null", O_RDONLY)) < 0) child_failed(plan.error_fd, errno);
  // dup2 clears close-on-exec on the copies, so the child keeps exactly 0, 1
  // and 2.
  if (in != 0 && ::dup2(in, 0) < 0) child_failed(plan.error_fd, errno);
  if (::dup2(plan.stdout_fd, 1) < 0) child_failed(plan.error_fd, errno);
  if (::dup2(plan.stderr_fd, 2) < 0) child_failed(plan.error_fd, errno);
  // Descriptors we inherited without close-on-exec are not the child's
  // business either.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    rlimit limit {};
    rlim_t top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? std::min<rlim_t>(limit.rlim_cur, 1 << 20) : 1024;
    // Most of these are not open, so EBADF is the usual answer.
    for (rlim_t fd = 3; fd < top; ++fd) (void)::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  }
  sigset_t empty;
  sigemptyset(&empty);
  if (::sigprocmask(SIG_SETMASK, &empty, nullptr) != 0) child_failed(plan.error_fd, errno);
  ::execve(plan.program, plan.argv, environ);
  child_failed(plan.error_fd, errno);
}

bool SubprocessOutput::exited_ok() const {
  return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
}

std::string SubprocessOutput::status_text() const {
  if (WIFEXITED(wait_status)) return "exit status: " + std::to_string(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) return "signal: " + std::to_string(WTERMSIG(wait_status));
  return "unrecognised wait status: " + std::to_string(wait_status);
}

void Subprocess::Tail::append(const char* bytes, std::size_t n) {
  data.append(bytes, n);
  // Trim in batches, so each byte is moved a few times at most.
  if (data.size() > max && data.size() - max > std::max<std::size_t>(max / 4, 64 * 1024)) trim();
}

void Subprocess::Tail::trim() {
  if (data.size() <= max) return;
  const std::size_t excess = data.size() - max;
  data.erase(0, excess);
  cut += excess;
}

Result<Subprocess> Subprocess::spawn(const std::vector<std::string>& argv, bool pipe_stdin) {
  SpawnOptions options;
  options.pipe_stdin = pipe_stdin;
  return spawn(argv, options);
}

Result<Subprocess> Subprocess::spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
  if (argv.empty()) return fail(os_error_text(EINVAL));
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) {
    // A NUL would silently cut the argument short.
    if (a.find('\0') != std::string::npos) return fail(os_error_text(EINVAL));
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  auto program = find_program(argv[0]);
  if (!program) return fail(program.error());

  Fd in_read, in_write, out_read, out_write, err_read, err_write, report_read, report_write;
  if (options.pipe_stdin) {
    if (auto r = make_pipe(in_read, in_write); !r) return fail(r.error());
  }
  if (auto r = make_pipe(out_read, out_write); !r) return fail(r.error());
  if (auto r = make_pipe(err_read, err_write); !r) return fail(r.error());
  if (auto r = make_pipe(report_read, report_write); !r) return fail(r.error());

  const ChildPlan plan{program->c_str(), args.data(), in_read.get(), out_write.get(), err_write.get(),
                       report_write.get(), options.own_process_group, options.die_with_parent, ::getpid()};
  // No handler of ours may run in the child before it resets them, and the
  // handler must know the new group before any signal reaches us.
  sigset_t all, previous;
  sigfillset(&all);
  if (int rc = ::pthread_sigmask(SIG_SETMASK, &all, &previous); rc != 0) return fail(os_error_text(rc));
  const pid_t pid = ::fork();
  if (pid == 0) run_child(plan);
  const int fork_errno = errno;
  if (pid > 0 && options.own_process_group) {
    // Also here, so the group exists before we might signal it.
    (void)::setpgid(pid, pid);  // fails only once the child has exec'd, when it is done anyway
    g_child_group = pid;
  }
  (void)::pthread_sigmask(SIG_SETMASK, &previous, nullptr);  // cannot fail with a valid set
  if (pid < 0) return fail(os_error_text(fork_errno));

  Subprocess child;
  child.m_pid = pid;
  child.m_group = options.own_process_group;
  child.m_started = Clock::now();
  if (options.time_limit) child.m_deadline = child.m_started + *options.time_limit;
  child.m_drain_after_exit = options.drain_after_exit;
  child.m_out.max = options.max_out;
  child.m_err.max = options.max_err;

  // The child's ends are its own now; the report pipe reaches end of file
  // when exec succeeds, since its write end is close-on-exec.
  in_read.reset();
  out_write.reset();
  err_write.reset();
  report_write.reset();
  int child_errno = 0;
  ssize_t got;
  do {
    got = ::read(report_read.get(), &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  if (got < 0) child_errno = errno;  // we cannot tell whether exec happened
  if (got < 0 || got == static_cast<ssize_t>(sizeof child_errno)) {
    child.kill_child();
    child.reap();
    return fail(os_error_text(child_errno));
  }

  child.m_stdout = std::move(out_read);
  child.m_stderr = std::move(err_read);
  // Wakes the wait when the child exits; without it the wait polls.
  child.m_pidfd.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (options.pipe_stdin) {
    child.m_stdin = std::move(in_write);
    // Non-blocking, so write_stdin can keep draining the child's output
    // while the child is busy writing instead of reading.
    int flags = ::fcntl(child.m_stdin.get(), F_GETFL);
    if (flags < 0 || ::fcntl(child.m_stdin.get(), F_SETFL, flags | O_NONBLOCK) != 0) return fail_errno();
  }
  return child;
}

Subprocess::Subprocess(Subprocess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_group(other.m_group),
      m_stdin(std::move(other.m_stdin)),
      m_stdout(std::move(other.m_stdout)),
      m_stderr(std::move(other.m_stderr)),
      m_pidfd(std::move(other.m_pidfd)),
      m_out(std::move(other.m_out)),
      m_err(std::move(other.m_err)),
      m_started(other.m_started),
      m_exited_at(other.m_exited_at),
      m_deadline(other.m_deadline),
      m_drain_after_exit(other.m_drain_after_exit),
      m_timed_out(other.m_timed_out),
      m_wait_status(other.m_wait_status) {}

Subprocess& Subprocess::operator=(Subprocess&& other) noexcept {
  if (this != &other) {
    if (m_pid > 0) {
      kill_child();
      reap();
    }
    m_pid = std::exchange(other.m_pid, -1);
    m_group = other.m_group;
    m_stdin = std::move(other.m_stdin);
    m_stdout = std::move(other.m_stdout);
    m_stderr = std::move(other.m_stderr);
    m_pidfd = std::move(other.m_pidfd);
    m_out = std::move(other.m_out);
    m_err = std::move(other.m_err);
    m_started = other.m_started;
    m_exited_at = other.m_exited_at;
    m_deadline = other.m_deadline;
    m_drain_after_exit = other.m_drain_after_exit;
    m_timed_out = other.m_timed_out;
    m_wait_status = other.m_wait_status;
  }
  return *this;
}

Subprocess::~Subprocess() {
  // Reap a child that was never finished, so no zombie is left behind.
  if (m_pid > 0) {
    kill_child();
    reap();
  }
}

void Subprocess::kill_child() {
  (void)::kill(m_group ? -m_pid : m_pid, SIGKILL);  // fails only for a child already gone
}

void Subprocess::reap() {
  m_stdin.reset();
  m_stdout.reset();
  m_stderr.reset();
  m_pidfd.reset();
  int status = 0;
  while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  m_wait_status = status;
  if (g_child_group == m_pid) g_child_group = 0;
  m_pid = -1;
}

// True once the child has exited; it stays a zombie, holding its process id
// and group, until reap().
static bool has_exited(pid_t pid) {
  siginfo_t info {};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Read what `pipe` holds now into `scratch` and return that part of it
// (empty when nothing was waiting); closes the pipe at end of file.
static Result<std::string_view> read_ready(Fd& pipe, std::string& scratch) {
  for (;;) {
    ssize_t n = ::read(pipe.get(), scratch.data(), scratch.size());
    if (n > 0) return std::string_view(scratch.data(), static_cast<std::size_t>(n));
    if (n == 0) {
      pipe.reset();
      return std::string_view();
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::string_view();
    return fail_errno();
  }
}

Result<void> Subprocess::pump(bool want_write, int timeout_ms, bool& writable) {
  // poll skips an entry whose descriptor is -1: a closed pipe, or stdin when
  // no write is wanted.
  pollfd fds[] = {{want_write ? m_stdin.get() : -1, POLLOUT, 0},
                  {m_stdout.get(), POLLIN, 0},
                  {m_stderr.get(), POLLIN, 0},
                  {m_pidfd.get(), POLLIN, 0}};
  writable = false;
  if (::poll(fds, std::size(fds), timeout_ms) < 0) {
    if (errno == EINTR) return {};
    return fail_errno();
  }
  writable = fds[0].revents != 0;
  // Both output streams are drained the same way, whichever is ready.
  static thread_local std::string scratch(64 * 1024, '\0');
  const struct {
    Fd& pipe;
    Tail& tail;
    short revents;
  } streams[] = {{m_stdout, m_out, fds[1].revents}, {m_stderr, m_err, fds[2].revents}};
  for (const auto& stream : streams) {
    if (stream.revents == 0) continue;
    auto piece = read_ready(stream.pipe, scratch);
    if (!piece) return fail(piece.error());
    stream.tail.append(piece->data(), piece->size());
  }
  return {};
}

// Milliseconds from now to `until`, at least 0 and at most `cap`.
static int millis_until(Clock::time_point now, Clock::time_point until, int cap) {
  const auto left = std::chrono::duration_cast<milliseconds>(until - now).count();
  return static_cast<int>(std::clamp<long long>(left, 0, cap));
}

Result<void> Subprocess::write_stdin(std::string_view data) {
  if (!m_stdin) return fail(os_error_text(EBADF));
  while (!data.empty()) {
    const auto now = Clock::now();
    if (m_deadline && now >= *m_deadline) {
      m_timed_out = true;
      kill_child();
      return fail(os_error_text(ETIMEDOUT));
    }
    // Watch the output pipes too: a child that answers while it still reads
    // would otherwise fill its output pipe and never read the rest of ours.
    bool writable = false;
    const int wait = m_deadline ? millis_until(now, *m_deadline, 1000) : -1;
    if (auto pumped = pump(true, wait, writable); !pumped) return pumped;
    if (!writable) continue;
    ssize_t n = ::write(m_stdin.get(), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return fail_errno();
    }
    if (n == 0) return fail("failed to write whole buffer");
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

bool Subprocess::check_progress(Clock::time_point now) {
  if (!m_exited_at && has_exited(m_pid)) {
    m_exited_at = now;
    m_pidfd.reset();  // stays readable from now on
  }
  if (m_exited_at && !m_stdout && !m_stderr) return true;
  // A grandchild that inherited the pipes may hold them open for ever.
  if (m_exited_at && now - *m_exited_at >= m_drain_after_exit) return true;
  if (!m_exited_at && m_deadline && now >= *m_deadline) {
    m_timed_out = true;
    m_deadline.reset();
    kill_child();
  }
  return false;
}

void Subprocess::watch(std::vector<pollfd>& fds) const {
  for (const Fd* fd : {&m_stdout, &m_stderr, &m_pidfd}) {
    if (fd->valid()) fds.push_back({fd->get(), POLLIN, 0});
  }
}

Result<bool> Subprocess::collect() {
  if (m_pid <= 0) return fail(os_error_text(ECHILD));
  m_stdin.reset();  // nobody writes to a child waited for this way
  bool ignored = false;
  if (auto pumped = pump(false, 0, ignored); !pumped) return fail(pumped.error());
  return check_progress(Clock::now());
}

void Subprocess::send_signal(int sig) const {
  if (m_pid > 0) (void)::kill(m_group ? -m_pid : m_pid, sig);  // fails only for a child already gone
}

Result<SubprocessOutput> Subprocess::finish(const std::function<void(long long)>& each_second) {
  if (m_pid <= 0) return fail(os_error_text(ECHILD));
  m_stdin.reset();  // end of file for the child

  long long seconds_shown = 0;
  for (;;) {
    const auto now = Clock::now();
    if (check_progress(now)) break;
    const auto waited = std::chrono::duration_cast<milliseconds>(now - m_started);
    if (each_second && waited.count() / 1000 > seconds_shown) {
      seconds_shown = waited.count() / 1000;
      each_second(seconds_shown);
    }

    // Sleep until something happens, but no longer than the next check.
    int wait = 1000;
    if (each_second) wait = static_cast<int>(1000 - waited.count() % 1000);
    if (m_exited_at) wait = std::min(wait, millis_until(now, *m_exited_at + m_drain_after_exit, wait));
    if (m_deadline) wait = std::min(wait, millis_until(now, *m_deadline, wait));
    if (!m_exited_at && !m_pidfd) wait = std::min(wait, 20);
    bool ignored = false;
    if (auto pumped = pump(false, wait, ignored); !pumped) return fail(pumped.error());
  }

  // The child is a zombie still, so its group id cannot have been reused:
  // whatever it left running in the group goes with it.
  if (m_group) kill_child();
  reap();
  m_out.trim();
  m_err.trim();
  SubprocessOutput output;
  output.out = std::move(m_out.data);
  output.err = std::move(m_err.data);
  output.out_cut = m_out.cut;
  output.err_cut = m_err.cut;
  output.timed_out = m_timed_out;
  output.wait_status = m_wait_status;
  return output;
}

Result<SubprocessOutput> run_capture(const std::vector<std::string>& argv) {
  auto child = Subprocess::spawn(argv, SpawnOptions{});
  if (!child) return fail(child.error());
  return child->finish();
}

}  // namespace pinloom
