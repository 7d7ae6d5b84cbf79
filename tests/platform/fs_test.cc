#include "platform/fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;

class FsTest : public ::testing::Test {
 protected:
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(m_root)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  ScopedTempDir m_dir{"fs"};
  fs::path m_root = m_dir.path();
};

TEST_F(FsTest, WriteFileReplacesTheWholeFileAndLeavesNoTemporary) {
  const fs::path file = m_root / "doc.json";
  ASSERT_TRUE(write_file(file, std::string(100000, 'a')));
  ASSERT_TRUE(write_file(file, "short", Durability::synced));
  EXPECT_EQ(*read_file(file), "short");
  EXPECT_EQ(names(), std::vector<std::string>{"doc.json"});

  // Created files get the usual permissions, not a temporary file's 0600.
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(write_file(m_root / "mode", "x"));
  ::umask(old_mask);
  EXPECT_EQ(fs::status(m_root / "mode").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(FsTest, WriteFileRefusesASymbolicLinkAndLeavesItsTarget) {
  const fs::path outside = m_root / "outside.txt";
  ASSERT_TRUE(write_file(outside, "precious"));
  const fs::path link = m_root / "out.json";
  fs::create_symlink(outside, link);
  auto written = write_file(link, "overwritten");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, link.string() + " is a symbolic link — refusing to write through it");
  EXPECT_EQ(*read_file(outside), "precious");
  EXPECT_TRUE(fs::is_symlink(link));

  const fs::path dir_link = m_root / "cache";
  fs::create_directory_symlink(m_root, dir_link);
  EXPECT_FALSE(create_real_dir(dir_link));
  EXPECT_TRUE(create_real_dir(m_root / "real" / "cache"));
}

TEST_F(FsTest, WriteFileIntoAMissingDirectoryFailsCleanly) {
  EXPECT_FALSE(write_file(m_root / "no" / "such" / "file", "x"));
  EXPECT_EQ(names(), std::vector<std::string>{});
}

TEST_F(FsTest, ReadFileRefusesWhatIsNotASmallRegularFile) {
  const fs::path fifo = m_root / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const fs::path zero_link = m_root / "zero";
  fs::create_symlink("/dev/zero", zero_link);
  const fs::path big = m_root / "big";
  ASSERT_TRUE(write_file(big, std::string(11, 'b')));
  const fs::path sparse = m_root / "sparse";
  {
    std::FILE* f = std::fopen(sparse.c_str(), "w");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(::ftruncate(::fileno(f), 17 << 20), 0);
    std::fclose(f);
  }
  const struct {
    const char* name;
    fs::path path;
    std::size_t limit;
    std::string want;
  } cases[] = {
      {"FIFO without a writer", fifo, k_max_input_bytes, "not a regular file"},
      {"endless device", zero_link, k_max_input_bytes, "not a regular file"},
      {"directory", m_root, k_max_input_bytes, "Is a directory (os error 21)"},
      {"above a small limit", big, 10, "file is larger than the 10 bytes limit"},
      {"above the default limit", sparse, k_max_input_bytes, "file is larger than the 16 MiB limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = read_file(c.path, c.limit);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, c.want);
  }
  EXPECT_EQ(*read_file(big, 11), std::string(11, 'b'));
  EXPECT_FALSE(read_file_pieces(fifo, [](std::string_view) {}));
}

TEST_F(FsTest, CreateNewFileAppendsAndRefusesWhatIsThere) {
  const auto path = m_root / "records.jsonl";
  auto file = create_new_file(path);
  ASSERT_TRUE(file) << file.error().message;
  ASSERT_TRUE(write_all(*file, "one\n"));
  ASSERT_TRUE(write_all(*file, "two\n"));
  ASSERT_TRUE(sync_data(*file));
  EXPECT_EQ(read_file(path).value_or(""), "one\ntwo\n");

  auto again = create_new_file(path);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, os_error_text(EEXIST));

  const auto target = m_root / "target";
  ASSERT_TRUE(write_file(target, "kept"));
  fs::create_symlink(target, m_root / "link");
  auto linked = create_new_file(m_root / "link");
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().message, symlink_refusal(m_root / "link"));
  EXPECT_EQ(read_file(target).value_or(""), "kept");
}

TEST_F(FsTest, FileIdentityChangesWhenTheFileIsReplaced) {
  const auto path = m_root / "doc.json";
  EXPECT_FALSE(file_identity(path));
  ASSERT_TRUE(write_file(path, "same"));
  const auto first = file_identity(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(file_identity(path), first);
  // Same bytes, written again: still another file.
  ASSERT_TRUE(write_file(path, "same"));
  EXPECT_NE(file_identity(path), first);
}

TEST_F(FsTest, LockIsExclusiveUntilReleased) {
  const fs::path lock = m_root / "lock";
  auto first = lock_file(lock, std::chrono::milliseconds(0));
  ASSERT_TRUE(first);
  ASSERT_TRUE(*first);
  auto second = lock_file(lock, std::chrono::milliseconds(100));
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second) << "a second holder while the first still holds it";
  first->reset();
  auto third = lock_file(lock, std::chrono::milliseconds(0));
  ASSERT_TRUE(third);
  EXPECT_TRUE(*third);

  fs::create_symlink(m_root / "elsewhere", m_root / "linked-lock");
  auto linked = lock_file(m_root / "linked-lock", std::chrono::milliseconds(0));
  ASSERT_FALSE(linked);
  EXPECT_FALSE(fs::exists(m_root / "elsewhere"));
}

TEST_F(FsTest, ProbeAndSweepTouchOnlyTheirOwnFiles) {
  ASSERT_TRUE(probe_writable(m_root));
  EXPECT_EQ(names(), std::vector<std::string>{});
  EXPECT_FALSE(probe_writable(m_root / "missing"));

  ASSERT_TRUE(write_file(m_root / ".pinloom-tmp-abcdefgh", "left by a killed run"));
  ASSERT_TRUE(write_file(m_root / ".pinloom-cache-note", "kept"));
  ASSERT_TRUE(write_file(m_root / "x.pinloom-tmp-", "kept"));
  remove_stale_temporaries(m_root);
  EXPECT_EQ(names(), (std::vector<std::string>{".pinloom-cache-note", "x.pinloom-tmp-"}));
}

}  // namespace
}  // namespace pinloom
