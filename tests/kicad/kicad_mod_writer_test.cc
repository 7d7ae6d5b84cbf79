#include "kicad/kicad_footprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <unistd.h>

#include "platform/fs.h"
#include "support/kicad_check.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

KicadPad smd(std::string number, double x, double y, double w, double h, std::string shape = "roundrect") {
  KicadPad pad;
  pad.number = std::move(number);
  pad.shape = std::move(shape);
  pad.x = x;
  pad.y = y;
  pad.w = w;
  pad.h = h;
  if (pad.shape == "roundrect") pad.corner_radius = std::min(w, h) / 4;
  return pad;
}

KicadPad tht(std::string number, double x, double y, double size, double drill) {
  KicadPad pad = smd(std::move(number), x, y, size, size, "oval");
  pad.thru_hole = true;
  pad.drill = drill;
  return pad;
}

KicadFootprint footprint(std::string name, double bw, double bh, std::vector<KicadPad> pads) {
  KicadFootprint fp;
  fp.name = std::move(name);
  fp.description = "test footprint";
  fp.tags = "test";
  fp.body_w = bw;
  fp.body_h = bh;
  fp.pads = std::move(pads);
  for (const auto& pad : fp.pads) fp.thru_hole = fp.thru_hole || pad.thru_hole;
  return fp;
}

// Numbered down the left row, then up the right one, as KiCad numbers SOICs.
KicadFootprint soic8() {
  std::vector<KicadPad> pads;
  for (int i = 0; i < 4; ++i) pads.push_back(smd(std::to_string(i + 1), -2.475, -1.905 + 1.27 * i, 1.95, 0.6));
  for (int i = 0; i < 4; ++i) pads.push_back(smd(std::to_string(i + 5), 2.475, 1.905 - 1.27 * i, 1.95, 0.6));
  return footprint("SOIC8_PART", 3.9, 4.9, std::move(pads));
}

// Counter-clockwise from the top of the left side, exposed pad last.
KicadFootprint qfn32() {
  std::vector<KicadPad> pads;
  int n = 1;
  for (int i = 0; i < 8; ++i) pads.push_back(smd(std::to_string(n++), -2.4375, -1.75 + 0.5 * i, 0.875, 0.25));
  for (int i = 0; i < 8; ++i) pads.push_back(smd(std::to_string(n++), -1.75 + 0.5 * i, 2.4375, 0.25, 0.875));
  for (int i = 0; i < 8; ++i) pads.push_back(smd(std::to_string(n++), 2.4375, 1.75 - 0.5 * i, 0.875, 0.25));
  for (int i = 0; i < 8; ++i) pads.push_back(smd(std::to_string(n++), 1.75 - 0.5 * i, -2.4375, 0.25, 0.875));
  KicadPad ep = smd("33", 0, 0, 3.45, 3.45, "rect");
  ep.exposed = true;
  pads.push_back(ep);
  return footprint("QFN32_PART", 5, 5, std::move(pads));
}

KicadFootprint bga16() {
  std::vector<KicadPad> pads;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      pads.push_back(smd(std::string(1, "ABCD"[row]) + std::to_string(col + 1), -1.5 + col, -1.5 + row, 0.4, 0.4,
                         "circle"));
    }
  }
  KicadFootprint fp = footprint("BGA16_PART", 5, 5, std::move(pads));
  fp.courtyard_excess = 1.0;
  return fp;
}

// Body-centred, not pin 1 at the origin as in KiCad's library.
KicadFootprint dip8() {
  std::vector<KicadPad> pads;
  for (int i = 0; i < 4; ++i) pads.push_back(tht(std::to_string(i + 1), -3.81, -3.81 + 2.54 * i, 1.6, 0.8));
  for (int i = 0; i < 4; ++i) pads.push_back(tht(std::to_string(i + 5), 3.81, 3.81 - 2.54 * i, 1.6, 0.8));
  return footprint("DIP8_PART", 6.35, 10.16, std::move(pads));
}

KicadFootprint chip0603() {
  KicadPad one = smd("1", -0.825, 0, 0.8, 0.95);
  KicadPad two = smd("2", 0.825, 0, 0.8, 0.95);
  one.corner_radius = two.corner_radius = 0.2;
  return footprint("R0603_PART", 1.6, 0.8, {one, two});
}

json pads_json(const std::vector<KicadPad>& pads) {
  json out = json::array();
  for (const auto& p : pads) out.push_back({{"number", p.number}, {"at", {p.x, p.y}}, {"size", {p.w, p.h}}});
  return out;
}

const json* text_of(const json& fp, const std::string& kind) {
  for (const auto& t : fp["texts"]) {
    if (t["kind"] == kind) return &t;
  }
  return nullptr;
}

class KicadModText : public ::testing::Test {
 protected:
  // The written text of `fp`, as KiCad reads it back from a library folder.
  json through_kicad(const KicadFootprint& fp) {
    auto text = kicad_mod_text(fp);
    EXPECT_TRUE(text) << text.error().message;
    if (!text) return nullptr;
    const fs::path lib = m_dir / (fp.name + ".pretty");
    fs::create_directories(lib);
    EXPECT_TRUE(write_file(lib / (fp.name + ".kicad_mod"), *text));
    return read_with_kicad(lib / (fp.name + ".kicad_mod"));
  }

  ScopedTempDir m_scratch{"kicad"};
  fs::path m_dir = m_scratch.path();
};

TEST_F(KicadModText, KiCadReadsEveryPackageKindAsWritten) {
  const struct {
    const char* what;
    KicadFootprint fp;
    const char* pin1;
  } cases[] = {
      {"SMD two rows", soic8(), "1"},
      {"quad with exposed pad", qfn32(), "1"},
      {"ball grid", bga16(), "A1"},
      {"through-hole DIP", dip8(), "1"},
      {"roundrect chip", chip0603(), "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const json read = through_kicad(c.fp);
    ASSERT_FALSE(read.is_null()) << "KiCad refused the file";

    EXPECT_EQ(pad_differences(read["pads"], pads_json(c.fp.pads)), "");
    EXPECT_EQ(layout_faults(read, c.fp.courtyard_excess), std::vector<std::string>{});
    EXPECT_EQ(read["name"], c.fp.name);
    EXPECT_EQ(read["smd"], !c.fp.thru_hole);
    EXPECT_EQ(read["through_hole"], c.fp.thru_hole);

    const json* ref = text_of(read, "reference");
    const json* value = text_of(read, "value");
    const json* user = text_of(read, "user");
    ASSERT_TRUE(ref && value && user);
    EXPECT_EQ((*ref)["text"], "REF**");
    EXPECT_EQ((*ref)["layer"], "F.Silkscreen");
    EXPECT_EQ((*value)["text"], c.fp.name);
    EXPECT_EQ((*value)["layer"], "F.Fab");
    EXPECT_EQ((*user)["text"], "${REFERENCE}");
    EXPECT_EQ((*user)["layer"], "F.Fab");

    const json* pin1 = nullptr;
    for (const auto& pad : read["pads"]) {
      if (pad["number"] == c.pin1) pin1 = &pad;
    }
    ASSERT_TRUE(pin1);
    // The quadrant of pin 1; a pad on an axis counts as left or top.
    const double sx = (*pin1)["at"][0].get<double>() <= 0 ? -1 : 1;
    const double sy = (*pin1)["at"][1].get<double>() <= 0 ? -1 : 1;

    // Pin 1 is marked on the silkscreen by a dot nearer to it than to any
    // other pad, and on the fabrication layer by the chamfered corner.
    int dots = 0;
    int chamfers = 0;
    for (const auto& g : read["graphics"]) {
      const double x1 = g["start"][0], y1 = g["start"][1], x2 = g["end"][0], y2 = g["end"][1];
      if (g["layer"] == "F.Silkscreen" && g["kind"] == "circle" && g["filled"] == true) {
        ++dots;
        std::string nearest;
        double best = 1e9;
        for (const auto& pad : read["pads"]) {
          const double d = std::hypot(pad["at"][0].get<double>() - x1, pad["at"][1].get<double>() - y1);
          if (d < best) best = d, nearest = pad["number"];
        }
        EXPECT_EQ(nearest, c.pin1);
      }
      if (g["layer"] == "F.Fab" && x1 != x2 && y1 != y2) {
        ++chamfers;
        EXPECT_GT((x1 + x2) * sx, 0) << g.dump();
        EXPECT_GT((y1 + y2) * sy, 0) << g.dump();
      }
    }
    EXPECT_EQ(dots, 1);
    EXPECT_EQ(chamfers, 1);

    for (const auto& pad : read["pads"]) {
      SCOPED_TRACE(pad["number"].get<std::string>());
      const bool exposed = pad["number"] == "33" && c.fp.pads.size() == 33;
      if (c.fp.thru_hole) {
        EXPECT_EQ(pad["layers"], (json{"F.Cu", "B.Cu", "F.Mask", "B.Mask"}));
        EXPECT_DOUBLE_EQ(pad["drill"], 0.8);
        // A through-hole pin 1 is square, the others keep their shape.
        EXPECT_EQ(pad["shape"], &pad == pin1 ? "rect" : "oval");
      } else {
        EXPECT_EQ(pad["layers"], (json{"F.Cu", "F.Paste", "F.Mask"}));
        EXPECT_DOUBLE_EQ(pad["paste_ratio"], exposed ? -0.1 : 0.0);
      }
    }
  }
}

TEST_F(KicadModText, RoundrectRatioFollowsTheCornerRadius) {
  const json read = through_kicad(chip0603());
  ASSERT_FALSE(read.is_null());
  for (const auto& pad : read["pads"]) {
    EXPECT_EQ(pad["shape"], "roundrect");
    EXPECT_NEAR(pad["rratio"].get<double>(), 0.25, 1e-9);  // 0.2 of a 0.8 mm side
  }
  KicadFootprint no_radius = chip0603();
  for (auto& pad : no_radius.pads) pad.corner_radius = 0.6;  // beyond a half side: a full round end
  const json round = through_kicad(no_radius);
  ASSERT_FALSE(round.is_null());
  EXPECT_NEAR(round["pads"][0]["rratio"].get<double>(), 0.5, 1e-9);
}

TEST_F(KicadModText, HostileTextsSurviveKiCadsParser) {
  KicadFootprint fp = soic8();
  fp.name = kicad_footprint_name("LM2596S/5.0\"NOPB\\x:\n%$");
  fp.description = "say \"hi\" \\ back\\slash\nnew line\ttab \x01 bell\x7f ä \xff end";
  fp.tags = "SO(IC) \"8\"";
  const json read = through_kicad(fp);
  ASSERT_FALSE(read.is_null()) << "KiCad refused the file";
  EXPECT_EQ(fp.name, "LM2596S_5.0_NOPB_x____");
  EXPECT_EQ(read["name"], fp.name);
  EXPECT_EQ(read["description"], "say \"hi\" \\ back\\slash\nnew line\ttab \x01 bell\x7f ä \xEF\xBF\xBD end");
  EXPECT_EQ(read["tags"], fp.tags);
  EXPECT_EQ((*text_of(read, "value"))["text"], fp.name);
}

TEST_F(KicadModText, NumbersArePlainDecimals) {
  KicadFootprint fp = chip0603();
  fp.pads[0].x = -0.0;
  fp.pads[0].y = 0.000123;
  fp.pads[1].x = 1e-9;  // below KiCad's nanometre
  fp.pads[1].y = -123.456789;
  auto text = kicad_mod_text(fp);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("(pad \"1\" smd roundrect (at 0 0.000123) (size 0.8 0.95)"), std::string::npos) << *text;
  EXPECT_NE(text->find("(pad \"2\" smd roundrect (at 0 -123.456789) (size 0.8 0.95)"), std::string::npos);
  EXPECT_EQ(text->find("e-"), std::string::npos);
  EXPECT_EQ(text->find("-0 "), std::string::npos);
  EXPECT_EQ(text->rfind("(footprint \"R0603_PART\" (version 20211014) (generator pinloom)\n  (layer \"F.Cu\")\n", 0),
            0u);
}

// The rows of a DIP straddle its body's long sides; the outline moves inside
// the rows and still runs the body's full length, also when the corner pads
// reach past the body's ends.
TEST_F(KicadModText, ThroughHoleOutlineRunsInsideTheRows) {
  for (double body_h : {10.16, 9.27}) {
    SCOPED_TRACE(body_h);
    KicadFootprint fp = dip8();
    fp.body_h = body_h;
    const json read = through_kicad(fp);
    ASSERT_FALSE(read.is_null());
    EXPECT_EQ(layout_faults(read, fp.courtyard_excess), std::vector<std::string>{});
    double top = 0, bottom = 0, widest = 0;
    for (const auto& g : read["graphics"]) {
      if (g["layer"] != "F.Silkscreen" || g["kind"] != "segment") continue;
      for (const char* end : {"start", "end"}) {
        widest = std::max(widest, std::fabs(g[end][0].get<double>()));
        top = std::min(top, g[end][1].get<double>());
        bottom = std::max(bottom, g[end][1].get<double>());
      }
    }
    EXPECT_LE(widest, 3.81 - 0.8 - 0.26 + 1e-9);
    EXPECT_LE(top, -body_h / 2);
    EXPECT_GE(bottom, body_h / 2);
  }
}

TEST_F(KicadModText, WithoutABodyTheOutlineFollowsThePads) {
  KicadFootprint fp = soic8();
  fp.body_w = 0;
  fp.body_h = std::numeric_limits<double>::quiet_NaN();
  const json read = through_kicad(fp);
  ASSERT_FALSE(read.is_null());
  EXPECT_EQ(layout_faults(read, fp.courtyard_excess), std::vector<std::string>{});
}

TEST(KicadModTextErrors, RefusesWhatNoBoardCanHold) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    std::function<void(KicadFootprint&)> edit;
    const char* want;
  } cases[] = {
      {"no pads", [](auto& fp) { fp.pads.clear(); }, "no pads to write"},
      {"position not a number", [&](auto& fp) { fp.pads[1].y = nan; }, "pad \"2\" lies outside any board"},
      {"position off any board", [](auto& fp) { fp.pads[0].x = 1e300; }, "pad \"1\" lies outside any board"},
      {"zero width", [](auto& fp) { fp.pads[0].w = 0; }, "pad \"1\" has no usable size"},
      {"infinite height", [](auto& fp) { fp.pads[0].h = INFINITY; }, "pad \"1\" has no usable size"},
      {"unknown shape", [](auto& fp) { fp.pads[0].shape = "trapezoid"; }, "pad \"1\" has the unknown shape \"trapezoid\""},
      {"through-hole without drill", [](auto& fp) { fp.pads[0].drill.reset(); },
       "pad \"1\" has no drill that fits inside it"},
      {"drill wider than the pad", [](auto& fp) { fp.pads[2].drill = 1.6; }, "pad \"3\" has no drill that fits inside it"},
      {"negative courtyard", [](auto& fp) { fp.courtyard_excess = -1; }, "courtyard excess out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KicadFootprint fp = dip8();
    c.edit(fp);
    auto text = kicad_mod_text(fp);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, c.want);
  }
}

TEST(KicadFootprintName, KeepsWhatKiCadAndFileSystemsAccept) {
  const struct {
    const char* mpn;
    const char* want;
  } cases[] = {
      {"ADS1115IDGSR", "ADS1115IDGSR"},
      {"LM2596S-5.0/NOPB", "LM2596S-5.0_NOPB"},
      {"A%B$C<D>E\"F\\G:H|I?J*K", "A_B_C_D_E_F_G_H_I_J_K"},
      {"tab\tnl\ncr\rdel\x7f", "tab_nl_cr_del_"},
      {"µA 741 (rev.2)", "µA 741 (rev.2)"},
      {"bad\xff", "bad\xEF\xBF\xBD"},
      {"", "_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mpn);
    EXPECT_EQ(kicad_footprint_name(c.mpn), c.want);
  }
  EXPECT_EQ(kicad_footprint_name(std::string_view("a\0b", 3)), "a_b");
}

}  // namespace
}  // namespace pinloom
