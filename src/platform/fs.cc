#include "platform/fs.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/dir_listing.h"
#include "platform/text.h"

namespace pinloom {

// Temporary files of interrupted writes are recognised by this prefix.
static constexpr std::string_view k_temp_prefix = ".pinloom-tmp-";

std::string os_error_text(int errno_value) {
  return std::string(std::strerror(errno_value)) + " (os error " + std::to_string(errno_value) + ")";
}

static Failure fail_errno() { return fail(os_error_text(errno)); }

std::string symlink_refusal(const std::filesystem::path& path) {
  return path_display(path) + " is a symbolic link \u2014 refusing to write through it";
}

static std::string limit_text(std::size_t limit) {
  if (limit % (1u << 20) == 0) return std::to_string(limit >> 20) + " MiB";
  return std::to_string(limit) + " bytes";
}

// Open the regular file `path` for reading. O_NONBLOCK keeps the open itself
// from waiting for a FIFO's writer; what is not a regular file is refused.
static Result<Fd> open_regular(const std::filesystem::path& path, struct stat& st) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return fail_errno();
  if (::fstat(fd.get(), &st) != 0) return fail_errno();
  if (S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  return fd;
}

// Read `fd` to its end, handing each filled part of `buffer` to `consume`;
// stops with an error once more than `limit` bytes came.
static Result<void> read_to_end(const Fd& fd, std::string& buffer, std::size_t limit,
                                const std::function<void(std::string_view)>& consume) {
  std::size_t total = 0;
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_errno();
    }
    if (n == 0) return {};
    total += static_cast<std::size_t>(n);
    if (total > limit) return fail("file is larger than the " + limit_text(limit) + " limit");
    consume(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
}

Result<std::string> read_file(const std::filesystem::path& path, std::size_t limit) {
  struct stat st {};
  auto fd = open_regular(path, st);
  if (!fd) return fail(fd.error());
  const auto size = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  if (size > limit) return fail("file is larger than the " + limit_text(limit) + " limit");
  std::string data;
  data.reserve(size);
  std::string buffer(1 << 16, '\0');
  auto read = read_to_end(*fd, buffer, limit, [&data](std::string_view piece) { data.append(piece); });
  if (!read) return fail(read.error());
  return data;
}

Result<std::string> read_file_head(const std::filesystem::path& path, std::size_t count) {
  struct stat st {};
  auto fd = open_regular(path, st);
  if (!fd) return fail(fd.error());
  std::string head(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = ::read(fd->get(), head.data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail_errno();
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  head.resize(got);
  return head;
}

Result<void> read_file_pieces(const std::filesystem::path& path,
                              const std::function<void(std::string_view)>& consume) {
  struct stat st {};
  auto fd = open_regular(path, st);
  if (!fd) return fail(fd.error());
  // Small enough to stay in the processor's cache between the read and its
  // consumer, large enough that system calls cost nothing much.
  std::string buffer(256 * 1024, '\0');
  return read_to_end(*fd, buffer, static_cast<std::size_t>(-1), consume);
}

// Eight letters or digits, different for every call.
static std::string random_suffix() {
  static constexpr char k_alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[8] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // Without entropy, O_EXCL still keeps names apart; this only makes a
    // clash, and so a retry, unlikely.
    static unsigned counter = 0;
    unsigned long long seed = static_cast<unsigned long long>(::getpid()) * 1000003u ^
                              static_cast<unsigned long long>(std::time(nullptr)) ^ ++counter;
    for (auto& b : bytes) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      b = static_cast<unsigned char>(seed >> 56);
    }
  }
  std::string out;
  for (unsigned char b : bytes) out += k_alphabet[b % (sizeof k_alphabet - 1)];
  return out;
}

// The directory a file at `path` lives in.
static std::filesystem::path parent_of(const std::filesystem::path& path) {
  auto parent = path.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

// Create a new temporary file in `dir`, never reusing or following an
// existing name.
static Result<Fd> create_temporary(const std::filesystem::path& dir, std::filesystem::path& temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = dir / (std::string(k_temp_prefix) + random_suffix());
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd) return fd;
    if (errno != EEXIST) return fail_errno();
  }
  return fail(os_error_text(EEXIST));
}

Result<void> write_all(const Fd& fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd.get(), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_errno();
    }
    if (n == 0) return fail(os_error_text(EIO));
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

static Result<void> sync_directory(const std::filesystem::path& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail_errno();
  if (::fsync(fd.get()) != 0) return fail_errno();
  return {};
}

bool is_symbolic_link(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

Result<void> write_file(const std::filesystem::path& path, std::string_view data, Durability durability) {
  // rename() would replace a link rather than follow it; refusing it makes
  // the surprise visible instead.
  if (is_symbolic_link(path)) return fail(symlink_refusal(path));
  const auto dir = parent_of(path);
  std::filesystem::path temp;
  auto fd = create_temporary(dir, temp);
  if (!fd) return fail(fd.error());

  auto written = write_all(*fd, data);
  if (written && durability == Durability::synced && ::fsync(fd->get()) != 0) written = fail_errno();
  if (written) written = fd->close();
  if (written && ::rename(temp.c_str(), path.c_str()) != 0) written = fail_errno();
  if (!written) {
    (void)::unlink(temp.c_str());  // a leftover would only be swept up later
    return written;
  }
  // The rename itself must reach the disk too, or a crash can bring back the
  // old file after we reported the new one.
  if (durability == Durability::synced) return sync_directory(dir);
  return {};
}

Result<Fd> create_new_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) {
    // O_EXCL refuses a symbolic link with EEXIST; say what is in the way.
    if (errno == EEXIST && is_symbolic_link(path)) return fail(symlink_refusal(path));
    return fail_errno();
  }
  return fd;
}

Result<void> sync_data(const Fd& fd) {
  if (::fdatasync(fd.get()) != 0) return fail_errno();
  return {};
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                      static_cast<long long>(st.st_size),
                      static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

Result<void> copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto data = read_file(from, static_cast<std::size_t>(-1));
  if (!data) return fail(data.error());
  return write_file(to, *data);
}

Result<void> create_dirs(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return fail(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
  // create_directories reports success for an existing non-directory on some
  // paths; make sure what is there is a directory.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail_errno();
  if (!S_ISDIR(st.st_mode)) return fail(os_error_text(ENOTDIR));
  return {};
}

Result<void> create_real_dir(const std::filesystem::path& path) {
  if (is_symbolic_link(path)) return fail(symlink_refusal(path));
  if (auto made = create_dirs(path); !made) return made;
  // Someone may have swapped in a link after the first look.
  if (is_symbolic_link(path)) return fail(symlink_refusal(path));
  return {};
}

Result<std::filesystem::path> canonicalize(const std::filesystem::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return fail_errno();
  std::filesystem::path out(resolved);
  std::free(resolved);
  return out;
}

bool path_exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Result<void> probe_writable(const std::filesystem::path& dir) {
  std::filesystem::path temp;
  auto fd = create_temporary(dir, temp);
  if (!fd) return fail(fd.error());
  (void)::unlink(temp.c_str());  // an empty leftover would be swept up later
  return {};
}

void remove_stale_temporaries(const std::filesystem::path& dir) {
  // Best effort throughout: what is left is only litter, swept again next time.
  (void)list_directory(dir, static_cast<std::size_t>(-1), [&dir](std::string_view name) {
    if (name.substr(0, k_temp_prefix.size()) != k_temp_prefix) return;
    (void)::unlink((dir / std::string(name)).c_str());
  });
}

Result<std::optional<Fd>> lock_file(const std::filesystem::path& path, std::chrono::milliseconds wait) {
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) {
    if (errno == ELOOP) return fail(symlink_refusal(path));
    return fail_errno();
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return std::optional<Fd>(std::move(fd));
    if (errno != EWOULDBLOCK && errno != EINTR) return fail_errno();
    if (std::chrono::steady_clock::now() >= deadline) return std::optional<Fd>();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace pinloom
