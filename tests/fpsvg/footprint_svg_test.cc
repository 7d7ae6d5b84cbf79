#include "fpsvg/drawings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "fpsvg/footprint_fixture.h"
#include "fpsvg/geometry.h"
#include "platform/fs.h"
#include "support/run_program.h"

namespace pinloom {
namespace {

using nlohmann::json;

std::filesystem::path golden_dir() {
  return std::filesystem::path(PINLOOM_TEST_SOURCE_DIR) / "tests" / "fpsvg" / "golden";
}

struct GoldenCase {
  const char* file;
  const char* mpn;
  FootprintPass fp;
};

std::vector<GoldenCase> golden_cases() {
  return {
      {"qfn33_pitch05.svg", "PL5533QRGR", make_footprint("VQFN-33", 33, 5.0, 5.0, json{{"pitch_x", 0.5}})},
      {"qfn33_no_lead_dims.svg", "PL5533QRGR", make_footprint("VQFN-33", 33, 5.0, 5.0)},
      {"dip8.svg", "PL555P", make_footprint("PDIP-8", 8, 6.35, 9.81, json{{"pitch", 2.54}})},
      {"bga_a1_b2.svg", "PL2204YZR",
       make_footprint("DSBGA-4", 4, 1.6, 1.6, json{{"pitch_x", 0.8}}, descriptions_of({"A1", "A2", "B1", "B2"}))},
      {"module_10.svg", "PL-WROOM-10",
       make_footprint("WROOM-10", 10, 18.0, 25.0, nullptr,
                      descriptions_of({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}))},
      {"unknown.svg", "PL7805CT", make_footprint("TO-220", 3, 10.0, 4.5)},
      {"caption_escape.svg", "R&D<1>", make_footprint("SOT-23 <T&R>", 3, 2.9, 1.6)},
  };
}

// Set PINLOOM_WRITE_GOLDEN=1 to rewrite the files after a deliberate change
// of the drawing; check every number of the new files by hand before keeping
// them.
TEST(RenderFootprintSvg, MatchesGoldenFilesByteForByte) {
  bool rewrite = std::getenv("PINLOOM_WRITE_GOLDEN") != nullptr;
  for (const auto& c : golden_cases()) {
    SCOPED_TRACE(c.file);
    std::string svg = render_footprint_svg(c.mpn, c.fp);
    auto path = golden_dir() / c.file;
    if (rewrite) {
      ASSERT_TRUE(write_file(path, svg));
    }
    auto want = read_file(path);
    ASSERT_TRUE(want) << want.error().message;
    EXPECT_EQ(svg, *want);
  }
}

TEST(RenderFootprintSvg, GoldenFilesAreWellFormedXml) {
  for (const auto& c : golden_cases()) {
    SCOPED_TRACE(c.file);
    auto run = run_program({"xmllint", "--noout", (golden_dir() / c.file).string()});
    EXPECT_EQ(run.status, 0) << run.err;
  }
}

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

TEST(RenderFootprintSvg, FrameOfAFiveMillimetreBody) {
  std::string svg = render_footprint_svg("X", make_footprint("VQFN-33", 33, 5.0, 5.0, json{{"pitch_x", 0.5}}));
  const char* const lines[] = {
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"560\" height=\"620\" viewBox=\"0 0 560 620\">\n",
      "  <rect class=\"bg\" width=\"560\" height=\"620\"/>\n",
      "  <rect class=\"courtyard\" x=\"0.0\" y=\"0.0\" width=\"560.0\" height=\"560.0\"/>\n",
      "  <rect class=\"body\" x=\"80.0\" y=\"80.0\" width=\"400.0\" height=\"400.0\" rx=\"2\"/>\n",
      "  <circle class=\"pin1\" cx=\"112.0\" cy=\"112.0\" r=\"6\"/>\n",
      // Left pad 1: centre (-2.7, -1.75) mm -> (64, 140) px, 52 x 20 px.
      "  <rect class=\"pad pin1-pad\" x=\"38.0\" y=\"130.0\" width=\"52.0\" height=\"20.0\" rx=\"5.0\"/>\n"
      "  <text class=\"pin-num\" x=\"64.0\" y=\"140.0\">1</text>\n",
      // The exposed pad has no rounded corners.
      "  <rect class=\"pad\" x=\"160.0\" y=\"160.0\" width=\"240.0\" height=\"240.0\"/>\n",
      "  <text class=\"caption\" x=\"20\" y=\"590\">X \xE2\x80\x94 VQFN-33 (33 pads, 5.00\xC3\x97" "5.00 mm)</text>\n",
      "  <text class=\"stamp\" x=\"20\" y=\"608\">pinloom \xE2\x80\x94 derived from manufacturer datasheet "
      "mechanical drawing</text>\n</svg>\n",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(contains(svg, line));
  }
}

TEST(RenderFootprintSvg, SizesAndCorners) {
  const struct {
    const char* what;
    FootprintPass fp;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {"width truncated for the header, exact for the courtyard",
       make_footprint("TO-220", 3, 3.14, 2.0),
       {"width=\"411\" height=\"380\" viewBox=\"0 0 411 380\"", "width=\"411.2\" height=\"320.0\""},
       {}},
      {"tiny body drawn at 1 mm", make_footprint("TO-92", 3, 0.6, 0.3),
       {"(3 pads, 1.00\xC3\x97" "1.00 mm)</text>", "width=\"80.0\" height=\"80.0\" rx=\"2\""},
       {}},
      {"no pitch, no rounded pads", make_footprint("VQFN-33", 33, 5.0, 5.0),
       {"width=\"52.0\" height=\"20.0\"/>"},
       {" rx=\"5.0\""}},
      {"rr of 0.5 px is too small", make_footprint("QFN-4", 4, 2, 2, json{{"pitch", 0.5}, {"pad_w", 0.025}}),
       {"width=\"52.0\" height=\"2.0\"/>"},
       {" rx=\"0."}},
      {"rr of 0.6 px is drawn", make_footprint("QFN-4", 4, 2, 2, json{{"pitch", 0.5}, {"pad_w", 0.03}}),
       {"width=\"52.0\" height=\"2.4\" rx=\"0.6\"/>"},
       {}},
      {"lga centre pad is rounded", make_footprint("LGA-5", 5, 5, 5, json{{"pitch", 0.5}}),
       {"width=\"240.0\" height=\"240.0\" rx=\"60.0\"/>"},
       {}},
      // 300 mil rows put the pads past the 1 mm margin: the canvas grows to
      // the farthest pad edge (3.81 + 0.8 mm) plus 1 mm.
      {"through-hole pad with drill", make_footprint("DIP-2", 2, 5, 5),
       {"width=\"897\" height=\"620\" viewBox=\"0 0 897 620\"",
        "  <circle class=\"pad pin1-pad\" cx=\"144.0\" cy=\"280.0\" r=\"64.0\"/>\n"
        "  <circle class=\"drill\" cx=\"144.0\" cy=\"280.0\" r=\"35.2\"/>\n"},
       {"<rect class=\"pad"}},
      {"connector pads are circles", make_footprint("HEADER-2", 2, 5, 2),
       {"<circle class=\"pad pin1-pad\" cx=\"178.4\" cy=\"160.0\" r=\"55.9\"/>", "<circle class=\"drill\""},
       {"<rect class=\"pad"}},
      {"balls are circles without drill",
       make_footprint("BGA", 3, 2, 2, json{{"pitch", 0.8}}, descriptions_of({"a1", "A10", "A1"})),
       {"<circle class=\"pad pin1-pad\" cx=\"90.0\" cy=\"160.0\" r=\"10.0\"/>\n"
        "  <text class=\"pin-num\" x=\"90.0\" y=\"160.0\">A1</text>",
        "<circle class=\"pad\" cx=\"666.0\" cy=\"160.0\" r=\"10.0\"/>\n"
        "  <text class=\"pin-num\" x=\"666.0\" y=\"160.0\">A10</text>",
        "<circle class=\"pad pin1-pad\" cx=\"90.0\" cy=\"160.0\" r=\"10.0\"/>\n"
        "  <text class=\"pin-num\" x=\"90.0\" y=\"160.0\">a1</text>"},
       {"class=\"drill\"", "<rect class=\"pad"}},
      {"pad 10 is not pin 1", make_footprint("SOIC-10", 10, 3, 3),
       {"  <rect class=\"pad\" x=\"412.0\" y=\"80.0\" width=\"124.0\" height=\"48.0\"/>\n"
        "  <text class=\"pin-num\" x=\"474.0\" y=\"104.0\">10</text>\n"},
       {}},
      {"unknown family: frame only, declared count", make_footprint("TO-220", 3, 10, 4.5),
       {"(3 pads, 10.00\xC3\x97" "4.50 mm)"},
       {"class=\"pad", "pin-num\" x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string svg = render_footprint_svg("X", c.fp);
    for (const auto& piece : c.present) EXPECT_TRUE(contains(svg, piece)) << piece << "\n" << svg;
    for (const auto& piece : c.absent) EXPECT_FALSE(contains(svg, piece)) << piece;
  }
}

// Pads (rect or circle of class pad) as drawn: left, top, right, bottom px.
std::vector<std::array<double, 4>> drawn_pads(const std::string& svg) {
  std::vector<std::array<double, 4>> boxes;
  static const std::regex rect(
      R"re(<rect class="pad[^"]*" x="([-0-9.]+)" y="([-0-9.]+)" width="([-0-9.]+)" height="([-0-9.]+)")re");
  static const std::regex circle(R"re(<circle class="pad[^"]*" cx="([-0-9.]+)" cy="([-0-9.]+)" r="([-0-9.]+)")re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), rect), end; it != end; ++it) {
    double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
    boxes.push_back({x, y, x + std::stod((*it)[3]), y + std::stod((*it)[4])});
  }
  for (std::sregex_iterator it(svg.begin(), svg.end(), circle), end; it != end; ++it) {
    double cx = std::stod((*it)[1]), cy = std::stod((*it)[2]), r = std::stod((*it)[3]);
    boxes.push_back({cx - r, cy - r, cx + r, cy + r});
  }
  return boxes;
}

TEST(RenderFootprintSvg, CanvasGrowsToHoldEveryPadAndTheCaption) {
  json soic_mechanical{{"jedec_dims",
                        {{"E", {{"value", 6.0}, {"min", 5.8}, {"max", 6.2}}},
                         {"E1", {{"value", 3.9}}},
                         {"L", {{"value", 0.835}, {"min", 0.4}, {"max", 1.27}}},
                         {"b", {{"value", 0.41}, {"min", 0.31}, {"max", 0.51}}},
                         {"e", {{"value", 1.27}}}}}};
  FootprintPass soic = make_footprint("SOIC-8", 8, 3.9, 4.9);
  soic.mechanical = soic_mechanical;
  FootprintPass bga = make_footprint("BGA", 0, 3, 3, json{{"pitch_x", 0.8}}, descriptions_of({"A1", "AB22"}));
  const struct {
    const char* what;
    FootprintPass fp;
  } cases[] = {
      {"SOIC-8 from its JEDEC dimensions", soic},
      {"VSSOP-10 land pattern",
       make_footprint("VSSOP-10", 10, 3.0, 3.0, json{{"pitch_x", 4.4}, {"pitch_y", 0.5}, {"pad_w", 0.3}, {"pad_h", 1.45}})},
      {"TSSOP-20 approximate", make_footprint("TSSOP-20", 20, 4.4, 6.5)},
      {"PDIP-8", make_footprint("PDIP-8", 8, 6.35, 9.27)},
      {"ball grid past row Y", bga},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string svg = render_footprint_svg("X", c.fp);
    std::smatch size;
    ASSERT_TRUE(std::regex_search(svg, size, std::regex(R"re(width="([0-9]+)" height="([0-9]+)" viewBox)re")));
    const double w = std::stod(size[1]);
    const double h = std::stod(size[2]) - 60.0;  // the caption band holds no pads
    auto boxes = drawn_pads(svg);
    EXPECT_FALSE(boxes.empty());
    for (const auto& box : boxes) {
      EXPECT_GE(box[0], 0.0);
      EXPECT_GE(box[1], 0.0);
      EXPECT_LE(box[2], w);
      EXPECT_LE(box[3], h);
    }
  }

  // A long caption on a small body widens the drawing; a short one does not.
  const std::string mpn(60, 'W');
  std::string wide = render_footprint_svg(mpn, make_footprint("TO-92", 3, 1.0, 1.0));
  std::smatch size;
  ASSERT_TRUE(std::regex_search(wide, size, std::regex(R"re(width="([0-9]+)")re")));
  EXPECT_GE(std::stod(size[1]), 20.0 + 60 * 0.944 * 11.0);  // W is the widest Latin capital
  EXPECT_NE(render_footprint_svg("X", make_footprint("TO-92", 3, 1.0, 1.0)).find("width=\"240\""), std::string::npos);
}

TEST(RenderFootprintSvg, ExtremeNumbersAreDrawnWithoutNanOrInf) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    FootprintPass fp;
    std::vector<std::string> present;
  } cases[] = {
      {"huge body", make_footprint("VQFN-33", 33, 1e300, 1e300, json{{"pitch_x", 0.5}}),
       {"width=\"2147483647\" height=\"2147483707\"", "y=\"2147483677\">", "y=\"2147483695\">"}},
      {"infinite body", make_footprint("CASTELLATED", 3, inf, inf, nullptr, descriptions_of({"1", "2", "3"})),
       {"width=\"2147483647\" height=\"2147483707\"", "(3 pads, 0.00\xC3\x97" "0.00 mm)"}},
      // Not usable lengths: the approximate layout keeps its defaults.
      {"negative pitch, zero-size pads",
       make_footprint("VQFN-33", 33, 5, 5, json{{"pitch_x", -0.5}, {"pad_w", 0}, {"pad_h", 0}}),
       {"  <rect class=\"pad pin1-pad\" x=\"38.0\" y=\"130.0\" width=\"52.0\" height=\"20.0\"/>\n"}},
      {"count far beyond any package", make_footprint("QFN", 4294967295u, 5, 5),
       {"(4294967295 pads, 5.00\xC3\x97" "5.00 mm)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string svg = render_footprint_svg("X", c.fp);
    for (const auto& piece : c.present) EXPECT_TRUE(contains(svg, piece)) << piece;
    // The style block has "dominant-baseline"; look at the elements only.
    std::string elements = svg.substr(svg.find("</style>"));
    EXPECT_FALSE(contains(elements, "nan"));
    EXPECT_FALSE(contains(elements, "inf"));
    EXPECT_FALSE(contains(elements, "e+"));
  }
}

TEST(RenderFootprintSvg, TextThatXmlCannotCarryIsReplaced) {
  std::string svg = render_footprint_svg("PL\x01X", make_footprint("QFN\x1b-4", 4, 2, 2));
  EXPECT_TRUE(contains(svg, ">PL\xEF\xBF\xBDX \xE2\x80\x94 QFN\xEF\xBF\xBD-4 (4 pads"));
}

}  // namespace
}  // namespace pinloom
