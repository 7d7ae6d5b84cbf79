#include "kicad/footprint_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;

const char* const k_kicad6 = R"kicad((footprint "SOT-23" (version 20211014) (generator pcbnew)
  (layer "F.Cu")
  (descr "SOT, 3 Pin \"quoted\" (https://www.jedec.org)")
  (fp_text reference "REF**" (at 0 -2.4) (layer "F.SilkS"))
  (pad "1" smd roundrect (at -0.9375 -0.95) (size 1.475 0.6) (layers "F.Cu" "F.Paste" "F.Mask") (roundrect_rratio 0.25))
  (pad "2" smd roundrect (at -0.9375 0.95) (size 1.475 0.6) (layers "F.Cu" "F.Paste" "F.Mask"))
  (pad "3" smd roundrect (at 0.9375 0 90) (size 1.475 0.6) (layers "F.Cu" "F.Paste" "F.Mask"))
  (pad "" smd rect (at 0 0) (size 0.5 0.5) (layers "F.Paste"))
)
)kicad";

const char* const k_kicad5 = R"kicad((module DIP-8_W7.62mm (layer F.Cu) (tedit 5A02E8C5)
  (pad 1 thru_hole rect (at 0 0) (size 1.6 1.6) (drill 0.8) (layers *.Cu *.Mask))
  (pad 8 thru_hole oval (at 7.62 0) (size 1.6 1.6) (drill 0.8) (layers *.Cu *.Mask))
))kicad";

TEST(ParseKicadFootprint, ReadsPadsOfBothFormats) {
  auto six = parse_kicad_footprint(k_kicad6);
  ASSERT_TRUE(six) << six.error().message;
  EXPECT_EQ(six->name, "SOT-23");
  ASSERT_EQ(six->pads.size(), 4u);
  const LibraryPad& third = six->pads[2];
  EXPECT_EQ(third.number, "3");
  EXPECT_EQ(third.type, "smd");
  EXPECT_EQ(third.shape, "roundrect");
  EXPECT_DOUBLE_EQ(third.x, 0.9375);
  EXPECT_DOUBLE_EQ(third.rotation, 90);
  EXPECT_NEAR(third.extent_x(), 0.6, 1e-9);  // rotated: width and height swap
  EXPECT_NEAR(third.extent_y(), 1.475, 1e-9);
  EXPECT_TRUE(third.copper);
  EXPECT_EQ(six->pads[3].number, "");
  EXPECT_FALSE(six->pads[3].copper);  // a paste aperture

  auto five = parse_kicad_footprint(k_kicad5);
  ASSERT_TRUE(five) << five.error().message;
  EXPECT_EQ(five->name, "DIP-8_W7.62mm");
  ASSERT_EQ(five->pads.size(), 2u);
  EXPECT_EQ(five->pads[1].number, "8");
  EXPECT_DOUBLE_EQ(five->pads[1].x, 7.62);
  EXPECT_TRUE(five->pads[1].copper);  // "*.Cu"
}

TEST(ParseKicadFootprint, RejectsHostileText) {
  const std::string deep = std::string(100, '(') + "footprint" + std::string(100, ')');
  std::string flat = "(footprint \"X\"";
  for (int i = 0; i < 300000; ++i) flat += " ()";
  flat += ")";
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {"", "parsing footprint: empty document"},
      {"(footprint \"X\"", "parsing footprint: unbalanced opening parenthesis"},
      {"(footprint \"X\"))", "parsing footprint: unbalanced closing parenthesis"},
      {"(footprint \"X) ", "parsing footprint: unterminated string"},
      {"(footprint \"X\") (pad)", "parsing footprint: text after the closing parenthesis"},
      {"footprint", "parsing footprint: text outside any list"},
      {deep, "parsing footprint: lists nested deeper than 64 levels"},
      {flat, "parsing footprint: more than 400000 elements"},
      {"(symbol \"X\")", "not a KiCad footprint"},
      {"(footprint (x))", "not a KiCad footprint"},
      {"(footprint \"X\" (pad \"1\" smd))", "pad without number, type and shape"},
      {"(footprint \"X\" (pad \"1\" smd rect (at 0 0)))", "pad 1 without position or size"},
      {"(footprint \"X\" (pad \"1\" smd rect (at nan 0) (size 1 1)))", "pad 1 with an invalid position or size"},
      {"(footprint \"X\" (pad \"1\" smd rect (at 1e400 0) (size 1 1)))", "pad 1 with an invalid position or size"},
      {"(footprint \"X\" (pad \"1\" smd rect (at 0 0) (size -1 1)))", "pad 1 with an invalid position or size"},
      {"(footprint \"X\" (pad \"1\" smd rect (at 0 0 inf) (size 1 1)))", "pad 1 with an invalid rotation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    auto parsed = parse_kicad_footprint(c.text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, c.why);
  }
}

class ReadKicadFootprint : public ::testing::Test {
 protected:
  ScopedTempDir m_scratch{"kicad-reader"};
  fs::path m_dir = m_scratch.path();
};

TEST_F(ReadKicadFootprint, RefusesWhatIsNotASmallRegularFile) {
  const fs::path big = m_dir / "big.kicad_mod";
  ASSERT_TRUE(write_file(big, "(footprint \"X\")"));
  fs::resize_file(big, k_max_footprint_file + 1);  // sparse: costs no disk
  const fs::path fifo = m_dir / "fifo.kicad_mod";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // opening must not wait for a writer
  const fs::path loop = m_dir / "loop.kicad_mod";
  fs::create_symlink(loop, loop);

  const struct {
    fs::path path;
    std::string why;
  } cases[] = {
      {big, "reading " + big.string() + ": file is larger than the 4 MiB limit"},
      {fifo, "reading " + fifo.string() + ": not a regular file"},
      {m_dir, "reading " + m_dir.string() + ": Is a directory (os error 21)"},
      {loop, "reading " + loop.string() + ": Too many levels of symbolic links (os error 40)"},
      {m_dir / "missing.kicad_mod",
       "reading " + (m_dir / "missing.kicad_mod").string() + ": No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto read = read_kicad_footprint(c.path);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, c.why);
  }
}

// Every footprint of KiCad's own library reads, and known pads land where
// the library puts them.
TEST(ReadInstalledKicadLibrary, EveryFootprintReads) {
  const fs::path root = "/usr/share/kicad/footprints";
  ASSERT_TRUE(fs::is_directory(root)) << "KiCad's footprint library (kicad-footprints) is not installed";
  std::size_t files = 0;
  for (const auto& folder : fs::directory_iterator(root)) {
    if (folder.path().extension() != ".pretty") continue;
    for (const auto& file : fs::directory_iterator(folder.path())) {
      if (file.path().extension() != ".kicad_mod") continue;
      auto read = read_kicad_footprint(file.path());
      ASSERT_TRUE(read) << read.error().message;
      ++files;
    }
  }
  EXPECT_GT(files, 12000u);

  auto qfn = read_kicad_footprint(root / "Package_DFN_QFN.pretty/QFN-32-1EP_5x5mm_P0.5mm_EP3.45x3.45mm.kicad_mod");
  ASSERT_TRUE(qfn) << qfn.error().message;
  std::size_t copper_numbered = 0;
  const LibraryPad* first = nullptr;
  for (const LibraryPad& pad : qfn->pads) {
    copper_numbered += pad.copper && !pad.number.empty();
    if (pad.number == "1" && first == nullptr) first = &pad;
  }
  EXPECT_EQ(copper_numbered, 33u);
  ASSERT_NE(first, nullptr);
  EXPECT_DOUBLE_EQ(first->x, -2.4375);
  EXPECT_DOUBLE_EQ(first->y, -1.75);
}

}  // namespace
}  // namespace pinloom
