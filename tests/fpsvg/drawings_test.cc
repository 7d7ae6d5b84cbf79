#include "fpsvg/drawings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "extract/chip_context.h"
#include "fpsvg/footprint_fixture.h"
#include "normalize/baseline_lookup.h"
#include "platform/fs.h"
#include "platform/http.h"
#include "support/http_stub.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;

class LibraryDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ctx.mpn = "ADS1115IDGSR";
    m_ctx.out_dir = m_scratch.path();
    ASSERT_NE(m_stub.port(), 0) << m_stub.error();
  }

  DrawingPaths draw() {
    return write_footprint_drawings(m_ctx, make_footprint("VSSOP-10", 10, 3.0, 3.0), m_match, m_stub.url());
  }

  ScopedTempDir m_scratch{"drawings"};
  ChipContext m_ctx;
  HttpStub m_stub;
  BaselineMatch m_match{"Package_SO", "MSOP-10_3x3mm_P0.5mm", "padvault-stdlib"};
  const std::string m_path = "/fp/export/svg/Package_SO/MSOP-10_3x3mm_P0.5mm";
};

// A library drawing is read whole into memory, so its size is capped; a body
// past the cap is a failed request like any other, and the tool's own
// drawing is unaffected.
TEST_F(LibraryDrawing, BodyLargerThanTheCapIsAFailedRequest) {
  const struct {
    const char* name;
    std::size_t size;
    bool written;
  } cases[] = {
      {"exactly the cap", k_max_http_body, true},
      {"one byte over", k_max_http_body + 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(m_ctx.output_file("-footprint.pcbnew.svg"));
    std::string body = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    body.resize(c.size - 7, ' ');
    body += "</svg>\n";
    m_stub.set_route(m_path, 200, body);

    DrawingPaths paths = draw();
    EXPECT_TRUE(paths.pinloom.has_value());
    EXPECT_EQ(paths.pcbnew.has_value(), c.written);
    EXPECT_EQ(fs::exists(m_ctx.output_file("-footprint.pcbnew.svg")), c.written);
    if (c.written) {
      EXPECT_EQ(read_file(*paths.pcbnew, k_max_http_body)->size(), c.size);
    }
  }
}

}  // namespace
}  // namespace pinloom
