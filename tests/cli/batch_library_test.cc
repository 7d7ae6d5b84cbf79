#include "cli/batch_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <unistd.h>

#include "platform/fs.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;

TEST(IsChipDir, NeedsItsPdfOrInfoJsonAndAVisibleName) {
  const struct {
    const char* name;
    std::vector<std::string> entries;
    bool chip;
  } cases[] = {
      {"ADS1115IDGSR", {"ADS1115IDGSR.pdf"}, true},
      {"ADS1115IDGSR", {"info.json"}, true},
      {"ADS1115IDGSR", {"other.pdf", "notes.txt"}, false},
      {"ADS1115IDGSR", {"ads1115idgsr.pdf"}, false},  // extract looks for the exact name
      {"ADS1115IDGSR", {}, false},
      {".pinloom-cache", {"info.json"}, false},
      {".hidden", {".hidden.pdf"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_chip_dir(c.name, c.entries), c.chip);
  }
}

class FindChipDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    m_library = m_root / "library";
    fs::create_directories(m_library);
  }
  void file(const fs::path& path) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(write_file(path, "x"));
  }

  ScopedTempDir m_dir{"library"};
  fs::path m_root = m_dir.path(), m_library;
};

TEST_F(FindChipDirs, OneLevelInNameOrderSkippingHiddenAndLoops) {
  file(m_library / "ZETA" / "ZETA.pdf");
  file(m_library / "ALPHA" / "info.json");
  file(m_library / "MID" / "MID.pdf");
  file(m_library / "MID" / ".pinloom-cache" / "info.json");
  file(m_library / ".hidden" / ".hidden.pdf");
  file(m_library / ".pinloom-cache" / "info.json");
  file(m_library / "notes" / "readme.txt");
  file(m_library / "group" / "NESTED" / "NESTED.pdf");  // a second level is not searched
  file(m_library / "loose.pdf");
  file(m_root / "elsewhere" / "LINKED" / "info.json");
  fs::create_directory_symlink(m_root / "elsewhere" / "LINKED", m_library / "LINKED");
  fs::create_directory_symlink(m_library, m_library / "loop");  // a link back up must not hang anything

  auto found = find_chip_dirs(m_library);
  ASSERT_TRUE(found) << found.error().message;
  std::vector<std::string> names;
  for (const auto& chip : *found) {
    names.push_back(chip.name);
    EXPECT_EQ(chip.dir, m_library / chip.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ALPHA", "LINKED", "MID", "ZETA"}));
}

TEST_F(FindChipDirs, MissingLibraryFailsNamingIt) {
  auto found = find_chip_dirs(m_root / "nope");
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().message, "reading library " + (m_root / "nope").string());
}

TEST(Shards, PartitionEveryLibraryStably) {
  // FNV-1a, so other tools can compute the same split.
  EXPECT_EQ(shard_hash(""), 14695981039346656037ull);
  EXPECT_EQ(shard_hash("a"), 0xaf63dc4c8601ec8cull);

  std::vector<std::string> names;
  for (int i = 0; i < 500; ++i) names.push_back("PART" + std::to_string(i * 7919));
  for (std::uint32_t count : {1u, 2u, 3u, 7u}) {
    SCOPED_TRACE(count);
    std::vector<int> owners(names.size(), 0);
    std::vector<int> sizes(count, 0);
    for (std::uint32_t index = 1; index <= count; ++index) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (in_shard(names[i], cli_command::Shard{index, count})) {
          ++owners[i];
          ++sizes[index - 1];
        }
      }
    }
    for (int owner : owners) EXPECT_EQ(owner, 1);  // each chip in exactly one shard
    for (int size : sizes) EXPECT_GT(size, static_cast<int>(names.size() / count / 2));  // and none starved
  }
}

TEST(SummaryFileName, OnePerShard) {
  EXPECT_EQ(summary_file_name(std::nullopt), "pinloom-batch-summary.jsonl");
  EXPECT_EQ(summary_file_name(cli_command::Shard{2, 4}), "pinloom-batch-summary.2-of-4.jsonl");
}

}  // namespace
}  // namespace pinloom
