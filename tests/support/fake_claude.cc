// A stand-in for the `claude` client in tests. Each run answers one call from
// a script queue and records what it was given, so tests can check the exact
// argument vector and prompt bytes without a real model.
//
// The queue is the directory named by FAKE_CLAUDE_DIR. For call N (1, 2, ...;
// the first N without an "N.argv" record):
//   N.exit       required: the exit code, in decimal (marks the reply as scripted)
//   N.stdout     bytes to write to standard output (optional)
//   N.stderr     bytes to write to standard error (optional)
//   N.signal     die by this signal number after writing (optional)
//   N.no-stdin   if present, close standard input unread before anything else
//   N.sleep      seconds (a decimal) to sleep after reading the prompt, before answering
//   N.grandchild if present, leave a grandchild behind that keeps both output
//                streams open for 300 s after the fake itself has exited
// A call without "N.exit" uses the "default.*" files instead; with neither it
// fails with exit code 97.
// Calls for one chip can have a queue of their own, so that concurrent runs
// on several chips get their own replies whatever order they call in: when
// the directory "chips/NAME" exists in the queue, NAME being the last
// component of the call's --add-dir value, the reply is its "K.*" files for
// the chip's call K (1, 2, ...; claimed as "K.claim" there), else its
// "default.*" files. Records written per call:
//   N.argv       every argument including argv[0], each followed by a NUL byte
//   N.stdin      the exact bytes read from standard input (absent with no-stdin)
//   N.pid        the fake's process id, written first
//   N.grandchild-pid  the grandchild's process id
// The two output streams are written in alternating chunks, so a caller that
// drains one stream to its end before reading the other stalls on big outputs.
// The test helper in fake_claude_fixture.h writes these files.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

static std::optional<std::string> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

static bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

static void write_all(int fd, const std::string& data, std::size_t& offset, std::size_t limit) {
  std::size_t end = std::min(data.size(), offset + limit);
  while (offset < end) {
    ssize_t n = ::write(fd, data.data() + offset, end - offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      offset = data.size();  // the reader is gone; nothing more to say
      return;
    }
    offset += static_cast<std::size_t>(n);
  }
}

static int die(const std::string& message, int code) {
  std::fprintf(stderr, "fake claude: %s\n", message.c_str());
  return code;
}

int main(int argc, char** argv) {
  const char* dir_env = std::getenv("FAKE_CLAUDE_DIR");
  if (dir_env == nullptr || *dir_env == '\0') return die("FAKE_CLAUDE_DIR is not set", 98);
  const std::string dir = std::string(dir_env) + "/";

  // Claim the next call number; O_EXCL keeps two racing calls apart.
  int call = 1;
  int argv_fd = -1;
  for (;; ++call) {
    argv_fd = ::open((dir + std::to_string(call) + ".argv").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (argv_fd >= 0) break;
    if (errno != EEXIST) return die("cannot record call in " + dir, 98);
  }
  std::string args;
  for (int i = 0; i < argc; ++i) {
    args += argv[i];
    args += '\0';
  }
  std::size_t offset = 0;
  write_all(argv_fd, args, offset, args.size());
  ::close(argv_fd);

  std::ofstream(dir + std::to_string(call) + ".pid") << ::getpid();

  std::string prefix = dir + std::to_string(call) + ".";
  if (!exists(prefix + "exit")) prefix = dir + "default.";
  std::string add_dir;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--add-dir") add_dir = argv[i + 1];
  }
  const std::string chip = add_dir.substr(add_dir.find_last_of('/') + 1);
  if (const std::string chip_queue = dir + "chips/" + chip + "/"; !chip.empty() && exists(chip_queue)) {
    int chip_call = 1;
    for (;; ++chip_call) {
      int claim = ::open((chip_queue + std::to_string(chip_call) + ".claim").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (claim >= 0) {
        ::close(claim);
        break;
      }
      if (errno != EEXIST) return die("cannot claim a call in " + chip_queue, 98);
    }
    prefix = chip_queue + std::to_string(chip_call) + ".";
    if (!exists(prefix + "exit")) prefix = chip_queue + "default.";
  }
  auto exit_text = read_whole(prefix + "exit");
  if (!exit_text) return die("no scripted reply for call " + std::to_string(call), 97);

  if (exists(prefix + "no-stdin")) {
    ::close(0);
  } else {
    std::string input;
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(0, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      input.append(buf, static_cast<std::size_t>(n));
    }
    std::ofstream(dir + std::to_string(call) + ".stdin", std::ios::binary) << input;
  }

  if (auto sleep_text = read_whole(prefix + "sleep")) {
    std::this_thread::sleep_for(std::chrono::duration<double>(std::strtod(sleep_text->c_str(), nullptr)));
  }

  std::string out = read_whole(prefix + "stdout").value_or("");
  std::string err = read_whole(prefix + "stderr").value_or("");
  std::size_t out_at = 0, err_at = 0;
  const std::size_t chunk = 4096;
  while (out_at < out.size() || err_at < err.size()) {
    write_all(2, err, err_at, chunk);
    write_all(1, out, out_at, chunk);
  }

  if (exists(prefix + "grandchild")) {
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      // Keeps the inherited standard output and error open, as a stray
      // helper process of a real client might.
      ::sleep(300);
      ::_exit(0);
    }
    std::ofstream(dir + std::to_string(call) + ".grandchild-pid") << grandchild;
  }

  if (auto signal_text = read_whole(prefix + "signal")) {
    int sig = std::atoi(signal_text->c_str());
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  }
  return std::atoi(exit_text->c_str());
}
