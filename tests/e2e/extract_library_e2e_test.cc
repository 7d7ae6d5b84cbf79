// `pinloom extract` with a local KiCad library: the match is found there
// without asking the service, and its pads are compared with our land
// pattern before it becomes the baseline.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>


#include "platform/fs.h"
#include "platform/json_io.h"
#include "support/fake_claude_fixture.h"
#include "support/http_stub.h"
#include "support/json_file.h"
#include "support/mini_pdf.h"
#include "support/recorded_replies.h"
#include "support/run_pinloom.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary root holding one chip directory and, beside it, a library whose
// single `.pretty` folder starts empty. A test writes the library footprint first, then runs
// extract(), then inspects the JSON left in the chip directory through read().
class ExtractWithLibraryE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    m_chip = m_root / "ADS1115IDGSR";
    fs::create_directories(m_chip);
    ASSERT_TRUE(write_file(m_chip / "info.json",
                           R"({"mpn": "ADS1115IDGSR", "manufacturer": "Texas Instruments", "package": "VSSOP-10"})"));
    ASSERT_TRUE(write_file(m_chip / "ADS1115IDGSR.pdf", make_pdf(3)));
    fs::create_directories(m_root / "library" / "Package_SO.pretty");
  }

  // The library's VSSOP-10: ten pads, two rows `row_spacing` apart at 0.5 mm.
  void write_library_footprint(double row_spacing) {
    std::string text = "(footprint \"VSSOP-10_3x3mm_P0.5mm\" (version 20211014) (generator pcbnew)\n";
    for (int i = 0; i < 10; ++i) {
      // Pads 1 to 5 form the left row and 6 to 10 the right, centred on the origin: a spacing of
      // 7.0 puts them at x = -3.5 and x = 3.5.
      const double x = (i < 5 ? -1 : 1) * row_spacing / 2;
      // The second row runs back the other way, so numbering goes round the package: pad 1 is at y
      // = -1.0, pads 5 and 6 face each other at 1.0, and pad 10 ends opposite pad 1.
      const double y = i < 5 ? -1.0 + 0.5 * i : 1.0 - 0.5 * (i - 5);
      text += "  (pad \"" + std::to_string(i + 1) + "\" smd roundrect (at " + std::to_string(x) + " " +
              std::to_string(y) + ") (size 1.45 0.3) (layers \"F.Cu\" \"F.Paste\" \"F.Mask\"))\n";
    }
    text += ")\n";
    // The path is fixed, so a second call within a test replaces the earlier footprint.
    ASSERT_TRUE(write_file(m_root / "library" / "Package_SO.pretty" / "VSSOP-10_3x3mm_P0.5mm.kicad_mod", text));
  }

  // Each call sets up its own fake client with two replies, queued in the order the passes ask for
  // them: symbol, then footprint. Both scoped objects must outlive the run, so they are locals
  // here.
  ProgramRun extract() {
    FakeClaude claude;
    claude.push(symbol_reply());
    claude.push(footprint_reply());
    ScopedKicadLibrary library((m_root / "library").string());
    return run_pinloom({"extract", m_chip.string(), "--force"});
  }

  nlohmann::json read(const std::string& suffix) const {
    return read_json_file(m_chip / ("ADS1115IDGSR" + suffix));
  }

  // Must stay declared before `m_root`, whose initialiser reads it: members are initialised in
  // declaration order.
  ScopedTempDir m_dir{"e2e-library"};
  fs::path m_root = m_dir.path();
  fs::path m_chip;
};

TEST_F(ExtractWithLibraryE2E, PadsThatDisagreeKeepTheMatchOutWithAReviewItem) {
  HttpStub stub(PINLOOM_TEST_STUB_PORT);
  ASSERT_NE(stub.port(), 0) << stub.error();
  // The spacing tolerance is bounded by the shorter pad's length, and the library's pads are 1.45
  // mm long, so 7 mm is rejected only if our rows differ by more than the tolerance allows.
  write_library_footprint(7.0);

  auto r = extract();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(stub.paths().empty());  // neither probes nor a drawing request
  EXPECT_NE(r.err.find("WARN: review needed — kicad_baseline_land_pattern_mismatch: {"), std::string::npos) << r.err;

  auto footprint = read("-footprint.extracted.json");
  EXPECT_TRUE(footprint["kicad_baseline"].is_null());
  EXPECT_EQ(footprint["package_outline_source"], "datasheet-extracted");

  auto provenance = read("-extraction.provenance.json");
  const auto& attempts = provenance["footprint"]["kicad_baseline_search_attempts"];
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0]["name"], "VSSOP-10_3x3mm_P0.5mm");
  // `rfind(prefix, 0) == 0` means "starts with"; the rest of the message is left open.
  EXPECT_EQ(attempts[0]["result"].get<std::string>().rfind("rejected:land pattern: pad centre spacing across x: KiCad 7 mm", 0),
            0u)
      << attempts[0];
  EXPECT_EQ(provenance["footprint"]["kicad_baseline_search"]["searched"], "kicad-library");
  EXPECT_EQ(provenance["footprint"]["kicad_baseline_search"]["library_dir"], (m_root / "library").string());

  // Without this flag the loop would pass silently if no item had the expected reason.
  bool named = false;
  for (const auto& item : provenance["review_required"]) {
    if (item["reason"] != "kicad_baseline_land_pattern_mismatch") continue;
    named = true;
    EXPECT_EQ(item["kicad_footprint"], "Package_SO:VSSOP-10_3x3mm_P0.5mm");
    const std::string notes = item["notes"];
    EXPECT_NE(notes.find("pinloom's land pattern"), std::string::npos) << notes;
    EXPECT_NE(notes.find("pitch within 0.02 mm, outermost pad centre spacing within the shorter pad's length (at least 0.2 mm)"), std::string::npos) << notes;
  }
  EXPECT_TRUE(named) << provenance["review_required"];

  const auto result = read("-extraction.result.json");
  std::vector<std::string> actions;
  for (const auto& hint : result["hints"]) actions.push_back(hint["action"]);
  EXPECT_NE(std::find(actions.begin(), actions.end(), "use_datasheet_extracted_footprint"), actions.end());
}

TEST_F(ExtractWithLibraryE2E, PadsThatAgreeMakeTheLocalMatchTheBaseline) {
  HttpStub stub(PINLOOM_TEST_STUB_PORT);
  ASSERT_NE(stub.port(), 0) << stub.error();
  write_library_footprint(7.0);
  // This run serves only to produce our land pattern. Its library match is rejected, as in the
  // test above, so it adds no request to the stub, whose record spans both runs.
  ASSERT_EQ(extract().status, 0);
  // Our own row spacing, measured from the pads we wrote.
  const auto ours = read("-footprint.extracted.json");
  // Starting from zero works because the rows lie on either side of x = 0.
  double left = 0, right = 0;
  for (const auto& pad : ours["pads"]) {
    left = std::min(left, pad["at"][0].get<double>());
    right = std::max(right, pad["at"][0].get<double>());
  }
  // `std::to_string` keeps six decimals, so rounding stays far below the 0.2 mm minimum tolerance.
  write_library_footprint(right - left);

  auto r = extract();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("kicad_baseline_land_pattern_mismatch"), std::string::npos) << r.err;
  auto footprint = read("-footprint.extracted.json");
  EXPECT_EQ(footprint["kicad_baseline"]["name"], "VSSOP-10_3x3mm_P0.5mm");
  EXPECT_EQ(footprint["kicad_baseline"]["found_in"], "kicad-library");
  EXPECT_EQ(footprint["package_outline_source"], "padvault-stdlib");
  // Only the drawing of the match is asked of the service.
  EXPECT_EQ(stub.paths(), std::vector<std::string>{"/fp/export/svg/Package_SO/VSSOP-10_3x3mm_P0.5mm"});
}

}  // namespace
}  // namespace pinloom
