#include "cli/commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli/console.h"
#include "platform/fs.h"
#include "support/captured_output.h"
#include "support/run_pinloom.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;

struct Printed {
  int status = -1;
  std::string out, err;
};

Printed inspect(const fs::path& dir) {
  CapturedOutput capture;
  Printed p;
  p.status = run_inspect(dir);
  const auto printed = capture.stop();
  p.out = strip_ansi(printed.out);
  p.err = strip_ansi(printed.err);
  return p;
}

class InspectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_chip = m_root / "TPX7021";
    fs::create_directory(m_chip);
  }

  void write_provenance(std::string_view text) {
    ASSERT_TRUE(write_file(m_chip / "TPX7021-extraction.provenance.json", text));
  }

  ScopedTempDir m_dir{"inspect"};
  fs::path m_root = m_dir.path();
  fs::path m_chip;
};

// Restores the working directory when the test ends.
struct ScopedCwd {
  explicit ScopedCwd(const fs::path& to) : m_old(fs::current_path()) { fs::current_path(to); }
  ~ScopedCwd() { fs::current_path(m_old); }
  fs::path m_old;
};

TEST_F(InspectTest, SummarisesProvenance) {
  write_provenance(R"({
    "mpn": "TPX7021", "manufacturer": "Korvane Semi",
    "symbol": {"pin_provenance": [{"pin": "1"}, {"pin": "2"}, {"pin": "3"}]},
    "footprint": {"package_name_provenance": {"value": "VSON-10", "source_page": 4},
                  "kicad_baseline": {"name": "VSON-10_3x3mm_P0.5mm", "library": "Package_SON"}},
    "review_required": [{"reason": "pin_function_unclear", "notes": "pin 7 — NC?", "pins": [7, 8]},
                        "loose text", 2.5]
  })");
  const Printed p = inspect(m_chip);
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.out,
            "MPN: TPX7021 (manufacturer: Korvane Semi)\n"
            "Package: VSON-10\n"
            "Stdlib match: Package_SON:VSON-10_3x3mm_P0.5mm\n"
            "Pins extracted: 3\n"
            "review_required entries: 3\n"
            "  - {\"notes\":\"pin 7 — NC?\",\"pins\":[7,8],\"reason\":\"pin_function_unclear\"}\n"
            "  - \"loose text\"\n"
            "  - 2.5\n");
  EXPECT_EQ(p.err, "");
}

TEST_F(InspectTest, MissingOrMistypedValuesFallBack) {
  const struct {
    const char* name;
    const char* provenance;
    const char* want;
  } cases[] = {
      {"symbol-only run", R"({"mpn": "TPX7021", "manufacturer": null, "footprint": null})",
       "MPN: TPX7021 (manufacturer: ?)\nPackage: ?\nStdlib match: unknown\nPins extracted: 0\n"
       "review_required entries: 0\n"},
      {"no library match", R"({"footprint": {"kicad_baseline": null}, "review_required": []})",
       "MPN: ? (manufacturer: ?)\nPackage: ?\nStdlib match: no stdlib match\nPins extracted: 0\n"
       "review_required entries: 0\n"},
      {"wrong types", R"({"mpn": 7, "manufacturer": ["x"],
                          "footprint": {"package_name_provenance": {"value": 3},
                                        "kicad_baseline": {"library": 1}},
                          "symbol": {"pin_provenance": {"1": "a"}},
                          "review_required": {"reason": "x"}})",
       "MPN: ? (manufacturer: ?)\nPackage: ?\nStdlib match: ?:?\nPins extracted: 0\n"
       "review_required entries: 0\n"},
      {"not an object", "[1, 2]",
       "MPN: ? (manufacturer: ?)\nPackage: ?\nStdlib match: unknown\nPins extracted: 0\n"
       "review_required entries: 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_provenance(c.provenance);
    const Printed p = inspect(m_chip);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, c.want);
    EXPECT_EQ(p.err, "");
  }
}

TEST_F(InspectTest, UsesNameAsWrittenIncludingTrailingSlash) {
  write_provenance(R"({"mpn": "TPX7021"})");
  ScopedCwd cwd(m_root);
  for (const char* arg : {"TPX7021", "TPX7021/", "./TPX7021/."}) {
    SCOPED_TRACE(arg);
    const Printed p = inspect(arg);
    EXPECT_EQ(p.status, 0) << p.err;
  }
}

TEST_F(InspectTest, MissingProvenanceSuggestsExtract) {
  ScopedCwd cwd(m_chip);
  const struct {
    fs::path dir;
    std::string path;
  } cases[] = {
      // A lone dot has no name to go by.
      {".", "./?-extraction.provenance.json"},
      {"..", "../?-extraction.provenance.json"},
      {m_chip, (m_chip / "TPX7021-extraction.provenance.json").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    const Printed p = inspect(c.dir);
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "ERROR: no provenance at " + c.path + "\nHint: run `pinloom extract " + c.dir.string() +
                         "` first\n");
  }
}

TEST_F(InspectTest, FilesNamedAfterAnotherPartNumberAreNotFound) {
  ASSERT_TRUE(write_file(m_chip / "TPX7021-Q1-extraction.provenance.json", "{}"));
  const Printed p = inspect(m_chip);
  EXPECT_EQ(p.status, 1);
  EXPECT_NE(p.err.find("ERROR: no provenance at "), std::string::npos);
}

TEST_F(InspectTest, UnreadableOrInvalidProvenanceFails) {
  const struct {
    const char* name;
    std::function<void()> make;
    const char* want;
  } cases[] = {
      {"invalid json", [&] { write_provenance("{\"mpn\": "); }, "ERROR: parsing provenance\n"},
      {"trailing garbage", [&] { write_provenance("{} {}"); }, "ERROR: parsing provenance\n"},
      {"not UTF-8", [&] { write_provenance("{\"mpn\": \"\xff\"}"); }, "ERROR: reading provenance\n"},
      {"a directory", [&] {
         fs::remove(m_chip / "TPX7021-extraction.provenance.json");
         fs::create_directory(m_chip / "TPX7021-extraction.provenance.json");
       },
       "ERROR: reading provenance\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const Printed p = inspect(m_chip);
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, c.want);
  }
}

TEST_F(InspectTest, BinaryKeepsSummaryOnStdoutAndErrorsOnStderr) {
  write_provenance(R"({"mpn": "TPX7021", "review_required": [{"reason": "x"}]})");
  ProgramRun r = run_pinloom({"inspect", m_chip.string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "MPN: TPX7021 (manufacturer: ?)\nPackage: ?\nStdlib match: unknown\nPins extracted: 0\n"
            "review_required entries: 1\n  - {\"reason\":\"x\"}\n");
  EXPECT_EQ(r.err, "");

  r = run_pinloom({"inspect", (m_root / "elsewhere").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ERROR: no provenance at " + (m_root / "elsewhere" / "elsewhere-extraction.provenance.json").string() +
                       "\nHint: run `pinloom extract " + (m_root / "elsewhere").string() + "` first\n");
}

}  // namespace
}  // namespace pinloom
