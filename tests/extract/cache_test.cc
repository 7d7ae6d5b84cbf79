/*
 * Checks the cache directory, the digest file kept in it and the test that decides whether an
 * extraction is already done. The fixture points both the chip and the output directory at one
 * temporary directory, which the tests then redirect or fill. The cache directory has to be made
 * before the digest is written, because the digest writer does not create it.
 */
#include "extract/cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "extract/chip_context.h"
#include "platform/fs.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;

class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The slash makes the output paths used below depend on its replacement in file names.
    m_ctx.mpn = "LM2596S-5.0/NOPB";
    m_ctx.chip_dir = m_root;
    m_ctx.out_dir = m_root;
    m_ctx.pdf_sha256 = std::string(64, 'a');
  }
  ScopedTempDir m_dir{"cache"};
  // Declared after m_dir, because members are initialised in declaration order and this one reads
  // m_dir.
  fs::path m_root = m_dir.path();
  ChipContext m_ctx;
};

TEST_F(CacheTest, EnsureCacheDirCreatesOutDirAndCache) {
  m_ctx.out_dir = m_root / "new" / "out";
  ASSERT_TRUE(ensure_cache_dir(m_ctx));
  EXPECT_EQ(cache_dir(m_ctx), m_root / "new" / "out" / ".pinloom-cache");
  EXPECT_TRUE(fs::is_directory(cache_dir(m_ctx)));
  EXPECT_TRUE(ensure_cache_dir(m_ctx)) << "an existing cache directory is fine";
}

TEST_F(CacheTest, EnsureCacheDirFailsBeneathARegularFile) {
  // Permission bits do not stop root, but nothing can create a directory
  // inside a regular file.
  ASSERT_TRUE(write_file(m_root / "plain", "x"));
  m_ctx.out_dir = m_root / "plain" / "out";
  auto made = ensure_cache_dir(m_ctx);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message, "creating cache dir");
  EXPECT_TRUE(made.error().cause);
}

TEST_F(CacheTest, PdfDigestIsExactly64Bytes) {
  ASSERT_TRUE(ensure_cache_dir(m_ctx));
  m_ctx.pdf_sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  ASSERT_TRUE(write_pdf_digest(m_ctx));
  auto text = read_file(cache_dir(m_ctx) / "pdf-sha256.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, m_ctx.pdf_sha256);
  EXPECT_EQ(text->size(), 64u);
}

TEST_F(CacheTest, PdfDigestWithoutCacheDirFails) {
  // SetUp makes no cache directory, so the write has nowhere to go and must come back as an error.
  auto written = write_pdf_digest(m_ctx);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "writing pdf-sha256.txt");
}

TEST_F(CacheTest, CachedOnlyWhenAllThreeOutputsExist) {
  const struct {
    bool symbol, footprint, provenance, want;
  } cases[] = {
      {false, false, false, false}, {true, true, false, false}, {true, false, true, false},
      {false, true, true, false},   {true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.symbol) + std::to_string(c.footprint) + std::to_string(c.provenance));
    const std::pair<bool, fs::path> files[] = {{c.symbol, m_ctx.symbol_json_path()},
                                               {c.footprint, m_ctx.footprint_json_path()},
                                               {c.provenance, m_ctx.provenance_json_path()}};
    for (const auto& [present, path] : files) {
      // The rows share these paths, so a file left by the row before must go first. Removing a
      // path that does not exist is not an error.
      fs::remove(path);
      if (present) {
        ASSERT_TRUE(write_file(path, "{}"));
      }
    }
    EXPECT_EQ(extraction_is_cached(m_ctx), c.want);
  }
}

}  // namespace
}  // namespace pinloom
