#include "cli/commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli/console.h"
#include "emit/result_doc.h"
#include "extract/cache.h"
#include "extract/chip_context.h"
#include "extract/footprint_pass.h"
#include "fpsvg/drawings.h"
#include "platform/fs.h"
#include "platform/json_io.h"
#include "support/captured_output.h"
#include "support/http_stub.h"
#include "support/run_pinloom.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Printed {
  int status = -1;
  std::string out, err;
};

const char* const k_footprint = R"({
  "package": "VSON-10",
  "bodyDimensions": {"x": 3.0, "y": 3.0, "thickness_max": 0.8},
  "padCount": 10,
  "leadDimensions": {"pitch": 0.5, "lead_width": 0.25, "lead_length": 0.4},
  "mechanical": {"jedec": "MO-229"},
  "padDescriptions": {"11": "exposed pad"},
  "symbolPinMap": {"1": "VDD"},
  "kicad_baseline": {"library": "Package_SON", "name": "VSON-10_3x3mm", "source": "padvault-stdlib"}
})";

// A result document as `extract` writes it: declared key order, not sorted.
const char* const k_result = R"({
  "schema_version": "1",
  "status": "ok",
  "exit_code": 0,
  "mpn": "TPX7021",
  "review_required": [{"reason": "r", "notes": "n"}],
  "outputs": {
    "symbol_json": "/x/TPX7021-symbol.extracted.json",
    "footprint_json": null,
    "provenance_json": "/x/TPX7021-extraction.provenance.json",
    "footprint_svg_pcbnew": "/old/pcbnew.svg",
    "footprint_svg_source": "pinloom-datasheet-derived"
  },
  "claude_model": "claude-opus-4-7"
})";

class SvgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = *canonicalize(m_dir.path());
    m_chip = m_root / "TPX7021";
    fs::create_directory(m_chip);
    ASSERT_NE(m_stub.port(), 0) << m_stub.error();
    m_stub.set_route("/fp/export/svg/Package_SON/VSON-10_3x3mm", 200, library_svg());
  }
  static std::string library_svg() { return "<svg>" + std::string(120, 'k') + "</svg>"; }

  void write(const std::string& name, std::string_view text) { ASSERT_TRUE(write_file(m_chip / name, text)); }
  std::string read(const std::string& name) const {
    auto text = read_file(m_chip / name);
    return text ? *text : "<missing>";
  }

  Printed svg(const fs::path& dir) {
    CapturedOutput capture;
    Printed p;
    p.status = run_svg(dir, m_stub.url(), k_default_lock_wait);
    const auto printed = capture.stop();
    p.out = strip_ansi(printed.out);
    p.err = strip_ansi(printed.err);
    return p;
  }

  std::string own_line() const {
    return "OK: wrote " + (m_chip / "TPX7021-footprint.pinloom.svg").string() + " (pinloom-datasheet-derived)\n";
  }
  std::string library_line() const {
    return "OK: wrote " + (m_chip / "TPX7021-footprint.pcbnew.svg").string() + " (pcbnew-stdlib)\n";
  }

  ScopedTempDir m_dir{"svg"};
  fs::path m_root;
  fs::path m_chip;
  HttpStub m_stub;
};

TEST_F(SvgTest, DrawsBothAndRecordsThemInTheResultDocument) {
  write("TPX7021-footprint.extracted.json", k_footprint);
  write("TPX7021-extraction.result.json", k_result);
  const Printed p = svg(m_chip);
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.out, own_line() + library_line());
  EXPECT_EQ(p.err, "");

  FootprintPass want;
  want.package_name = "VSON-10";
  want.bodyDimensions.x = 3.0;
  want.bodyDimensions.y = 3.0;
  want.bodyDimensions.thickness_max = 0.8;
  want.padCount = 10;
  want.leadDimensions = json::parse(R"({"pitch": 0.5, "lead_width": 0.25, "lead_length": 0.4})");
  want.mechanical = json::parse(R"({"jedec": "MO-229"})");
  want.padDescriptions = json::parse(R"({"11": "exposed pad"})");
  want.symbolPinMap = json::parse(R"({"1": "VDD"})");
  EXPECT_EQ(read("TPX7021-footprint.pinloom.svg"), render_footprint_svg("TPX7021", want));
  EXPECT_EQ(read("TPX7021-footprint.authoritative.svg"), read("TPX7021-footprint.pinloom.svg"));
  EXPECT_EQ(read("TPX7021-footprint.pcbnew.svg"), library_svg());
  EXPECT_EQ(read("TPX7021-footprint.extracted.json"), k_footprint) << "svg never rewrites the footprint";

  // The document keeps its key order; `outputs` gets the new paths in their
  // declared places.
  const std::string own = (m_chip / "TPX7021-footprint.pinloom.svg").string();
  const std::string library = (m_chip / "TPX7021-footprint.pcbnew.svg").string();
  EXPECT_EQ(read("TPX7021-extraction.result.json"),
            "{\n"
            "  \"schema_version\": \"1\",\n"
            "  \"status\": \"ok\",\n"
            "  \"exit_code\": 0,\n"
            "  \"mpn\": \"TPX7021\",\n"
            "  \"review_required\": [\n"
            "    {\n"
            "      \"reason\": \"r\",\n"
            "      \"notes\": \"n\"\n"
            "    }\n"
            "  ],\n"
            "  \"outputs\": {\n"
            "    \"symbol_json\": \"/x/TPX7021-symbol.extracted.json\",\n"
            "    \"footprint_json\": null,\n"
            "    \"provenance_json\": \"/x/TPX7021-extraction.provenance.json\",\n"
            "    \"footprint_svg_pinloom\": \"" + own + "\",\n"
            "    \"footprint_svg_pcbnew\": \"" + library + "\",\n"
            "    \"footprint_svg\": \"" + own + "\",\n"
            "    \"footprint_svg_source\": \"pinloom-datasheet-derived\"\n"
            "  },\n"
            "  \"claude_model\": \"claude-opus-4-7\"\n"
            "}\n");
}

TEST_F(SvgTest, RewritingADocumentThatExtractWroteChangesOnlyTheDrawingPaths) {
  // A symbol-only run's document gains the drawings; everything else stays
  // byte for byte.
  ChipContext ctx;
  ctx.mpn = "TPX7021";
  ctx.chip_dir = m_chip;
  ctx.out_dir = m_chip;
  ctx.pdf = m_chip / "TPX7021.pdf";
  ctx.pdf_sha256 = std::string(64, 'a');
  Outputs outputs;
  outputs.symbol_json = ctx.symbol_json_path();
  outputs.provenance_json = ctx.provenance_json_path();
  nlohmann::json item = {{"reason", "thermal"}, {"pitch_mm", 39.75075739709931}};
  ResultDoc doc = result_ok(ctx, "claude-opus-4-7", "summary", {item}, {HumanReview{"thermal", ""}}, outputs);
  ASSERT_TRUE(write_result(ctx, doc));
  write("TPX7021-footprint.extracted.json", k_footprint);

  ASSERT_EQ(svg(m_chip).status, 0);

  doc.outputs.footprint_svg_pinloom = m_chip / "TPX7021-footprint.pinloom.svg";
  doc.outputs.footprint_svg = m_chip / "TPX7021-footprint.pinloom.svg";
  doc.outputs.footprint_svg_pcbnew = m_chip / "TPX7021-footprint.pcbnew.svg";
  EXPECT_EQ(read("TPX7021-extraction.result.json"), *result_text(doc));
}

// A footprint file written before the land-pattern calculator: its pads
// (from the old layout, beside the body's y extent) are not read; the
// drawing comes from the same calculator as a new extraction.
TEST_F(SvgTest, OlderFootprintFileIsRedrawnWithTheLandPattern) {
  write("TPX7021-footprint.extracted.json", R"({
    "package": "SOIC-8", "padCount": 8,
    "bodyDimensions": {"x": 3.9, "y": 4.9},
    "leadDimensions": {},
    "mechanical": {"lead_shape": "gull_wing", "jedec_dims": {
      "E": {"value": 6.0, "min": 5.8, "max": 6.2}, "E1": {"value": 3.9, "min": 3.8, "max": 4.0},
      "D": {"value": 4.9, "min": 4.8, "max": 5.0}, "L": {"value": 0.835, "min": 0.4, "max": 1.27},
      "b": {"value": 0.41, "min": 0.31, "max": 0.51}, "e": {"value": 1.27}}},
    "pads": [{"number": "1", "at": [-3.325, -1.905], "size": [1.55, 0.6]}]})");
  const Printed p = svg(m_chip);
  EXPECT_EQ(p.status, 0) << p.err;
  // IPC-7351B: pad 1 centred 2.475 mm left, 1.95 x 0.6 mm; the canvas grows
  // to its outer edge (3.45 mm) plus 1 mm.
  const std::string drawing = read("TPX7021-footprint.pinloom.svg");
  EXPECT_NE(drawing.find("<rect class=\"pad pin1-pad\" x=\"80.0\" y=\"99.6\" width=\"156.0\" height=\"48.0\"/>"),
            std::string::npos)
      << drawing;
}

TEST_F(SvgTest, RebuildsFootprintWithDefaultsForMissingOrMistypedValues) {
  const auto base = [] {
    FootprintPass fp;
    fp.package_name = "UNKNOWN";
    fp.bodyDimensions.x = 2.0;
    fp.bodyDimensions.y = 2.0;
    return fp;
  };
  const struct {
    const char* name;
    const char* footprint;
    std::function<void(FootprintPass&)> want;
  } cases[] = {
      {"empty object", "{}", [](FootprintPass&) {}},
      {"not an object", "[1]", [](FootprintPass&) {}},
      {"mistyped members",
       R"({"package": 5, "bodyDimensions": {"x": "3", "y": null, "thickness_max": "1"},
           "padDescriptions": [1], "symbolPinMap": "x", "mechanical": null})",
       [](FootprintPass&) {}},
      {"body without thickness", R"({"package": "SOT-23", "bodyDimensions": {"x": 2.9, "y": 1.3}})",
       [](FootprintPass& fp) {
         fp.package_name = "SOT-23";
         fp.bodyDimensions.x = 2.9;
         fp.bodyDimensions.y = 1.3;
       }},
      {"integer body", R"({"bodyDimensions": {"x": 5, "y": 4}})",
       [](FootprintPass& fp) {
         fp.bodyDimensions.x = 5.0;
         fp.bodyDimensions.y = 4.0;
       }},
      {"largest u32 pad count", R"({"padCount": 4294967295})", [](FootprintPass& fp) { fp.padCount = 4294967295u; }},
      {"pad count beyond u32", R"({"padCount": 4294967296})", [](FootprintPass&) {}},
      {"negative pad count", R"({"padCount": -8})", [](FootprintPass&) {}},
      {"float pad count", R"({"padCount": 8.0})", [](FootprintPass&) {}},
      {"text pad count", R"({"padCount": "8"})", [](FootprintPass&) {}},
      {"pad count", R"({"padCount": 8})", [](FootprintPass& fp) { fp.padCount = 8; }},
      {"lead dimensions kept as they are", R"({"leadDimensions": [0.5, 0.3]})",
       [](FootprintPass& fp) { fp.leadDimensions = json::array({0.5, 0.3}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write("TPX7021-footprint.extracted.json", c.footprint);
    const Printed p = svg(m_chip);
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.out, own_line()) << "no library match, no library drawing";
    FootprintPass want = base();
    c.want(want);
    EXPECT_EQ(read("TPX7021-footprint.pinloom.svg"), render_footprint_svg("TPX7021", want));
  }
  EXPECT_TRUE(m_stub.paths().empty()) << "no match, no request";
  EXPECT_FALSE(path_exists(m_chip / "TPX7021-extraction.result.json")) << "no document is created";
}

TEST_F(SvgTest, IncompleteBaselineMeansNoLibraryDrawing) {
  for (const char* baseline : {R"(null)", R"({"library": "Package_SON"})", R"({"library": 1, "name": "x"})",
                               R"("Package_SON:VSON-10_3x3mm")"}) {
    SCOPED_TRACE(baseline);
    write("TPX7021-footprint.extracted.json", std::string(R"({"kicad_baseline": )") + baseline + "}");
    const Printed p = svg(m_chip);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, own_line());
  }
  EXPECT_TRUE(m_stub.paths().empty());
}

TEST_F(SvgTest, LibraryFailureKeepsEarlierLibraryPathInDocument) {
  m_stub.set_route("/fp/export/svg/Package_SON/VSON-10_3x3mm", 404, "not found");
  write("TPX7021-footprint.extracted.json", k_footprint);
  write("TPX7021-extraction.result.json", k_result);
  const Printed p = svg(m_chip);
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.out, own_line());
  const json doc = json::parse(read("TPX7021-extraction.result.json"));
  EXPECT_EQ(doc["outputs"]["footprint_svg_pcbnew"], "/old/pcbnew.svg");
  EXPECT_EQ(doc["outputs"]["footprint_svg"], (m_chip / "TPX7021-footprint.pinloom.svg").string());
  EXPECT_EQ(m_stub.paths(), std::vector<std::string>{"/fp/export/svg/Package_SON/VSON-10_3x3mm"});
}

TEST_F(SvgTest, ResultDocumentWithoutOutputsObjectIsLeftAlone) {
  write("TPX7021-footprint.extracted.json", "{}");
  for (const char* result : {R"({"status": "ok", "outputs": null})", R"({"status": "ok"})", "[1, 2]",
                             R"({"outputs": {}} trailing)", "{\"outputs\": {\"x\": \"\xff\"}}"}) {
    SCOPED_TRACE(result);
    write("TPX7021-extraction.result.json", result);
    const Printed p = svg(m_chip);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(read("TPX7021-extraction.result.json"), result);
  }
}

TEST_F(SvgTest, OwnDrawingFailureAfterLibraryDrawing) {
  write("TPX7021-footprint.extracted.json", k_footprint);
  write("TPX7021-extraction.result.json", k_result);
  // A directory in the way makes the own drawing unwritable, even for root.
  fs::create_directory(m_chip / "TPX7021-footprint.pinloom.svg");
  const Printed p = svg(m_chip);
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.out, library_line());
  EXPECT_EQ(p.err, "ERROR: SVG generation failed\n");
  EXPECT_EQ(read("TPX7021-extraction.result.json"), k_result);
}

TEST_F(SvgTest, MissingOrBrokenFootprintFileFails) {
  const fs::path footprint = m_chip / "TPX7021-footprint.extracted.json";
  Printed p = svg(m_chip);
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.err, "ERROR: reading " + footprint.string() +
                       " \u2014 run `pinloom extract` first: No such file or directory (os error 2)\n");

  write("TPX7021-footprint.extracted.json", R"({"package": )");
  p = svg(m_chip);
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.err.rfind("ERROR: ", 0), 0u) << p.err;
  EXPECT_EQ(p.err.find("run `pinloom extract` first"), std::string::npos) << "a parse error, not a read error";
  EXPECT_FALSE(path_exists(m_chip / "TPX7021-footprint.pinloom.svg"));
}

TEST_F(SvgTest, MissingChipDirShowsTheSystemError) {
  const Printed p = svg(m_root / "nope");
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.err, "ERROR: No such file or directory (os error 2)\n");
}

TEST_F(SvgTest, RelativeChipDirResolvesToCanonicalPaths) {
  write("TPX7021-footprint.extracted.json", "{}");
  const fs::path old = fs::current_path();
  fs::current_path(m_root);
  const Printed p = svg("./TPX7021/");
  fs::current_path(old);
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.out, own_line());
}

TEST_F(SvgTest, BinaryWritesDrawingAndReportsIt) {
  write("TPX7021-footprint.extracted.json", R"({"package": "SOT-23", "padCount": 3})");
  ProgramRun r = run_pinloom({"svg", m_chip.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, own_line());
  EXPECT_EQ(r.err, "");

  r = run_pinloom({"svg", (m_root / "nope").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: No such file or directory (os error 2)\n");
}

}  // namespace
}  // namespace pinloom
