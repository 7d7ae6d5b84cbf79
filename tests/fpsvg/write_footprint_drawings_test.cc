#include "fpsvg/drawings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "extract/chip_context.h"
#include "fpsvg/footprint_fixture.h"
#include "platform/fs.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;

class WriteFootprintDrawings : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ctx.mpn = "PL5533QRGR";
    m_ctx.out_dir = m_dir;
  }

  fs::path own() const { return m_dir / "PL5533QRGR-footprint.pinloom.svg"; }
  fs::path authoritative() const { return m_dir / "PL5533QRGR-footprint.authoritative.svg"; }
  fs::path library() const { return m_dir / "PL5533QRGR-footprint.pcbnew.svg"; }

  // A library that answers `answer`, counting the requests and noting
  // whether the own drawing was already on disk when asked.
  LibraryDrawingFetch library_answering(std::optional<std::string> answer) {
    return [this, answer]() {
      ++m_requests;
      m_own_written_before_request = fs::exists(own());
      return answer;
    };
  }

  ScopedTempDir m_scratch{"fpsvg"};
  fs::path m_dir = m_scratch.path();
  ChipContext m_ctx;
  FootprintPass m_fp = make_footprint("VQFN-33", 33, 5.0, 5.0, nlohmann::json{{"pitch_x", 0.5}});
  int m_requests = 0;
  bool m_own_written_before_request = false;
};

TEST_F(WriteFootprintDrawings, WithoutMatchWritesOwnAndAuthoritativeOnly) {
  DrawingPaths paths = write_footprint_drawings(m_ctx, m_fp, nullptr);
  ASSERT_EQ(paths.pinloom, own());
  EXPECT_FALSE(paths.pcbnew);
  auto own_bytes = read_file(own());
  ASSERT_TRUE(own_bytes);
  EXPECT_EQ(*own_bytes, render_footprint_svg("PL5533QRGR", m_fp));
  auto copy = read_file(authoritative());
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, *own_bytes);
  EXPECT_FALSE(fs::exists(library()));
}

TEST_F(WriteFootprintDrawings, LibraryDrawingWrittenOnlyWhenTheLibraryGaveOne) {
  const struct {
    const char* what;
    std::optional<std::string> answer;
  } cases[] = {
      {"a drawing", "<svg>" + std::string(200, 'k') + "</svg>"},
      {"nothing to keep", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A drawing from an earlier run stays untouched when the library gives none.
    ASSERT_TRUE(write_file(library(), "earlier run"));
    fs::remove(own());
    m_requests = 0;

    DrawingPaths paths = write_footprint_drawings(m_ctx, m_fp, library_answering(c.answer));

    EXPECT_EQ(paths.pinloom, own());
    EXPECT_EQ(m_requests, 1);
    EXPECT_TRUE(m_own_written_before_request) << "the own drawing comes first";
    auto on_disk = read_file(library());
    ASSERT_TRUE(on_disk);
    if (c.answer) {
      EXPECT_EQ(paths.pcbnew, library());
      EXPECT_EQ(*on_disk, *c.answer);
    } else {
      EXPECT_FALSE(paths.pcbnew);
      EXPECT_EQ(*on_disk, "earlier run");
    }
  }
}

TEST_F(WriteFootprintDrawings, UnwritableDirectoryStillAsksTheLibrary) {
  m_ctx.out_dir = m_dir / "missing";
  DrawingPaths paths = write_footprint_drawings(m_ctx, m_fp, library_answering(std::string(400, 'x')));
  EXPECT_FALSE(paths.pinloom);
  EXPECT_FALSE(paths.pcbnew);
  EXPECT_FALSE(fs::exists(m_dir / "missing"));
  EXPECT_EQ(m_requests, 1);
}

TEST_F(WriteFootprintDrawings, PartNumberIsUsedAsWritten) {
  m_ctx.mpn = "LM2596S-5.0+ (R&D)";
  DrawingPaths paths = write_footprint_drawings(m_ctx, m_fp, nullptr);
  EXPECT_EQ(paths.pinloom, m_dir / "LM2596S-5.0+ (R&D)-footprint.pinloom.svg");
  EXPECT_TRUE(fs::exists(m_dir / "LM2596S-5.0+ (R&D)-footprint.authoritative.svg"));
}

}  // namespace
}  // namespace pinloom
