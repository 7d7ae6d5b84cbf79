#include "fpsvg/drawings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "extract/chip_context.h"
#include "fpsvg/footprint_fixture.h"
#include "normalize/baseline_lookup.h"
#include "platform/fs.h"
#include "support/http_stub.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;

class WriteFootprintDrawings : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ctx.mpn = "PL5533QRGR";
    m_ctx.out_dir = m_dir;
    ASSERT_NE(m_stub.port(), 0) << m_stub.error();
  }

  fs::path own() const { return m_dir / "PL5533QRGR-footprint.pinloom.svg"; }
  fs::path authoritative() const { return m_dir / "PL5533QRGR-footprint.authoritative.svg"; }
  fs::path library() const { return m_dir / "PL5533QRGR-footprint.pcbnew.svg"; }

  ScopedTempDir m_scratch{"fpsvg"};
  fs::path m_dir = m_scratch.path();
  ChipContext m_ctx;
  FootprintPass m_fp = make_footprint("VQFN-33", 33, 5.0, 5.0, nlohmann::json{{"pitch_x", 0.5}});
  HttpStub m_stub;
  BaselineMatch m_match{"Package_DFN_QFN", "VQFN-32-1EP_5x5mm_P0.5mm_EP3.1x3.1mm", "padvault-stdlib"};
  const std::string m_route = "/fp/export/svg/Package_DFN_QFN/VQFN-32-1EP_5x5mm_P0.5mm_EP3.1x3.1mm";
};

TEST_F(WriteFootprintDrawings, WithoutMatchWritesOwnAndAuthoritativeOnly) {
  DrawingPaths paths = write_footprint_drawings(m_ctx, m_fp, std::nullopt, m_stub.url());
  ASSERT_EQ(paths.pinloom, own());
  EXPECT_FALSE(paths.pcbnew);
  auto own_bytes = read_file(own());
  ASSERT_TRUE(own_bytes);
  EXPECT_EQ(*own_bytes, render_footprint_svg("PL5533QRGR", m_fp));
  auto copy = read_file(authoritative());
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, *own_bytes);
  EXPECT_FALSE(fs::exists(library()));
  EXPECT_TRUE(m_stub.paths().empty());  // no match, no request
}

TEST_F(WriteFootprintDrawings, LibraryDrawingKeptOnlyForFullOkAnswer) {
  const struct {
    const char* what;
    int status;
    std::size_t size;
    bool kept;
  } cases[] = {
      {"99 bytes is too short", 200, 99, false},
      {"100 bytes is a drawing", 200, 100, true},
      {"not found", 404, 500, false},
      {"server error", 500, 500, false},
      {"created is not ok", 201, 500, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A drawing from an earlier run stays untouched when the request fails.
    ASSERT_TRUE(write_file(library(), "earlier run"));
    std::string body = "<svg>" + std::string(c.size - 11, 'x') + "</svg>";
    ASSERT_EQ(body.size(), c.size);
    m_stub.set_route(m_route, c.status, body);
    std::size_t requests_before = m_stub.paths().size();

    DrawingPaths paths = write_footprint_drawings(m_ctx, m_fp, m_match, m_stub.url());

    EXPECT_EQ(paths.pinloom, own());
    ASSERT_EQ(m_stub.paths().size(), requests_before + 1);
    EXPECT_EQ(m_stub.paths().back(), m_route);
    auto on_disk = read_file(library());
    ASSERT_TRUE(on_disk);
    if (c.kept) {
      EXPECT_EQ(paths.pcbnew, library());
      EXPECT_EQ(*on_disk, body);
    } else {
      EXPECT_FALSE(paths.pcbnew);
      EXPECT_EQ(*on_disk, "earlier run");
    }
  }
}

TEST_F(WriteFootprintDrawings, UnreachableServiceLeavesLibraryDrawingOut) {
  std::string closed_url;
  {
    HttpStub gone;
    ASSERT_NE(gone.port(), 0) << gone.error();
    closed_url = gone.url();
  }
  DrawingPaths paths = write_footprint_drawings(m_ctx, m_fp, m_match, closed_url);
  EXPECT_EQ(paths.pinloom, own());
  EXPECT_FALSE(paths.pcbnew);
  EXPECT_FALSE(fs::exists(library()));
}

TEST_F(WriteFootprintDrawings, UnwritableDirectoryStillAsksTheLibrary) {
  m_ctx.out_dir = m_dir / "missing";
  m_stub.set_route(m_route, 200, std::string(400, 'x'));
  DrawingPaths paths = write_footprint_drawings(m_ctx, m_fp, m_match, m_stub.url());
  EXPECT_FALSE(paths.pinloom);
  EXPECT_FALSE(paths.pcbnew);
  EXPECT_FALSE(fs::exists(m_dir / "missing"));
  EXPECT_EQ(m_stub.paths(), std::vector<std::string>{m_route});
}

TEST_F(WriteFootprintDrawings, PartNumberIsUsedAsWritten) {
  m_ctx.mpn = "LM2596S-5.0+ (R&D)";
  DrawingPaths paths = write_footprint_drawings(m_ctx, m_fp, std::nullopt, m_stub.url());
  EXPECT_EQ(paths.pinloom, m_dir / "LM2596S-5.0+ (R&D)-footprint.pinloom.svg");
  EXPECT_TRUE(fs::exists(m_dir / "LM2596S-5.0+ (R&D)-footprint.authoritative.svg"));
}

}  // namespace
}  // namespace pinloom
