#include "cli/kicad_footprint_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "emit/documents.h"
#include "extract/chip_context.h"
#include "extract/footprint_pass.h"
#include "extract/symbol_pass.h"
#include "fpsvg/footprint_fixture.h"
#include "fpsvg/geometry.h"
#include "normalize/baseline_lookup.h"
#include "platform/fs.h"
#include "support/kicad_check.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class KicadFootprintFile : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_dir / "out");
  }

  KicadFootprint record(const FootprintPass& fp) {
    return kicad_footprint_record("PL1234", std::string("test part"), std::nullopt, fp, synthesize_pads(fp));
  }

  ScopedTempDir m_scratch{"kicad-file"};
  fs::path m_dir = m_scratch.path();
};

// Whatever the land pattern, the footprint file holds exactly the pads of the
// footprint JSON, and KiCad reads it.
TEST_F(KicadFootprintFile, EveryPackageFamilyReachesKiCadWithTheJsonPads) {
  const struct {
    const char* what;
    FootprintPass fp;
    bool thru_hole;
    double courtyard_excess;
  } cases[] = {
      {"two rows", make_footprint("VSSOP-10", 10, 3.0, 3.0, json{{"pitch_y", 0.5}, {"pad_w", 0.3}, {"pad_h", 1.45}}),
       false, 0.25},
      {"quad with exposed pad", make_footprint("VQFN-33", 33, 5.0, 5.0, json{{"pitch_x", 0.5}}), false, 0.25},
      {"sot", make_footprint("SOT-23-5", 5, 1.6, 2.9), false, 0.25},
      {"ball grid", make_footprint("DSBGA-4", 4, 1.6, 1.6, json{{"pitch_x", 0.8}}, descriptions_of({"A1", "A2", "B1", "B2"})),
       false, 1.0},
      {"dip", make_footprint("PDIP-8", 8, 6.35, 9.81, json{{"pitch", 2.54}}), true, 0.25},
      {"header", make_footprint("PinHeader_1x04", 4, 10, 2.5), true, 0.25},
      {"chip", make_footprint("R_0603", 2, 1.6, 0.8, json{{"pitch", 1.6}}), false, 0.25},
      {"module", make_footprint("WROOM-10", 10, 18.0, 25.0, nullptr, descriptions_of({"1", "2", "3", "4", "5", "6"})),
       false, 0.25},
  };
  ChipContext ctx;
  ctx.mpn = "PL1234";
  ctx.out_dir = m_dir / "out";
  SymbolPass symbol;
  symbol.symbolName = "PL1234";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const json pads = build_footprint_object(ctx, symbol, c.fp, std::nullopt)["pads"];
    ASSERT_FALSE(pads.empty());
    const KicadFootprint fp = record(c.fp);
    EXPECT_EQ(fp.courtyard_excess, c.courtyard_excess);
    auto path = write_kicad_footprint(ctx.out_dir, fp);
    ASSERT_TRUE(path) << path.error().message;
    EXPECT_EQ(*path, ctx.out_dir / "PL1234.pretty" / "PL1234.kicad_mod");

    const json read = read_with_kicad(*path);
    ASSERT_FALSE(read.is_null()) << "KiCad refused " << *read_file(*path);
    EXPECT_EQ(pad_differences(read["pads"], pads), "");
    EXPECT_EQ(layout_faults(read, c.courtyard_excess), std::vector<std::string>{});
    EXPECT_EQ(read["through_hole"], c.thru_hole);
    EXPECT_EQ(read["name"], "PL1234");
    EXPECT_EQ(read["description"], c.fp.package_name + " land pattern of PL1234 (test part), derived from the "
                                   "datasheet by pinloom");
  }
}

TEST_F(KicadFootprintFile, APackageWithoutPadsWritesNothing) {
  ChipContext ctx;
  ctx.mpn = "PL7805CT";
  ctx.out_dir = m_dir / "out";
  EXPECT_FALSE(write_run_kicad_footprint(ctx, SymbolPass{}, make_footprint("TO-220", 3, 10.0, 4.5)));
  EXPECT_TRUE(fs::is_empty(ctx.out_dir));
}

TEST_F(KicadFootprintFile, AbsurdPadsAreRefusedBeforeAnythingIsWritten) {
  auto path = write_kicad_footprint(m_dir / "out",
                                    record(make_footprint("VQFN-33", 33, 1e300, 1e300, json{{"pitch_x", 0.5}})));
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().message.rfind("pad \"", 0), 0u) << path.error().message;
  EXPECT_TRUE(fs::is_empty(m_dir / "out"));
}

TEST_F(KicadFootprintFile, WritesOnlyInsideTheOutputDirectory) {
  const fs::path out = m_dir / "out";
  const fs::path elsewhere = m_dir / "elsewhere";
  fs::create_directories(elsewhere);
  const KicadFootprint fp = record(make_footprint("SOIC-8", 8, 3.9, 4.9));

  // A library folder that links elsewhere is not followed.
  fs::create_directory_symlink(elsewhere, out / "PL1234.pretty");
  auto refused = write_kicad_footprint(out, fp);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "creating " + (out / "PL1234.pretty").string() + ": " +
                                         (out / "PL1234.pretty").string() +
                                         " is a symbolic link \u2014 refusing to write through it");
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // A file that links elsewhere is refused, not written through.
  fs::remove(out / "PL1234.pretty");
  fs::create_directories(out / "PL1234.pretty");
  ASSERT_TRUE(write_file(elsewhere / "victim", "untouched"));
  const fs::path file = out / "PL1234.pretty" / "PL1234.kicad_mod";
  fs::create_symlink(elsewhere / "victim", file);
  auto written = write_kicad_footprint(out, fp);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "writing " + file.string() + ": " + file.string() +
                                         " is a symbolic link \u2014 refusing to write through it");
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(*read_file(elsewhere / "victim"), "untouched");
  EXPECT_EQ(std::distance(fs::directory_iterator(out / "PL1234.pretty"), fs::directory_iterator{}), 1)
      << "no temporary file left behind";
}

}  // namespace
}  // namespace pinloom
