#include <gtest/gtest.h>

#include <string>

#include "cli/cli.h"
#include "cli/commands.h"
#include "normalize/baseline_lookup.h"
#include "platform/json_io.h"
#include "support/captured_output.h"
#include "support/http_stub.h"

namespace pinloom {
namespace {

struct Printed {
  int status = -1;
  std::string out;
  std::string err;
};

const char* const k_missing = "/nonexistent/pinloom-tests/kicad-footprints";
const std::string k_fixture = std::string(PINLOOM_TEST_SOURCE_DIR) + "/tests/normalize/fixtures/kicad-library";
const std::string k_not_searched =
    std::string("  from the padvault service; the KiCad library was not searched: KICAD6_FOOTPRINT_DIR=") +
    k_missing + ": No such file or directory (os error 2)\n";

Printed normalize(const std::string& package, const std::string& base_url, const KicadLibrary& library,
                  bool json = false) {
  Printed p;
  CapturedOutput capture;
  p.status = run_normalize(cli_command::Normalize{package, json}, base_url, library);
  const auto printed = capture.stop();
  p.out = printed.out;
  p.err = printed.err;
  return p;
}

TEST(RunNormalize, PrintsMatchOrEveryAttemptAndWhereItLooked) {
  HttpStub stub;
  ASSERT_NE(stub.port(), 0) << stub.error();
  stub.set_route("/fp/export/svg/Package_DFN_QFN/QFN-32_5x5mm_P0.5mm", 200, "");
  stub.set_route("/fp/export/svg/Package_SO/VSSOP-8_3.0x3.0mm_P0.65mm", 301, "");
  const KicadLibrary no_library = find_kicad_library(k_missing);

  const struct {
    const char* package;
    std::string out;
    std::string err;
  } cases[] = {
      {"QFN-32 5x5 0.5mm",
       "OK: QFN-32 5x5 0.5mm → Package_DFN_QFN:QFN-32_5x5mm_P0.5mm (padvault stdlib)\n" + k_not_searched, ""},
      // A redirect is recorded as its code and is not a match.
      {"msop-8",
       "  tried Package_SO:VSSOP-8_3.0x3.0mm_P0.65mm → 301\n"
       "  tried Package_SO:MSOP-8_3x3mm_P0.65mm → 404\n" +
           std::string("  searched") + k_not_searched.substr(6),
       "WARN: msop-8 → no padvault stdlib match (tried 2 libraries)\n"},
      {"", std::string("  searched") + k_not_searched.substr(6),
       "WARN:  → no padvault stdlib match (tried 0 libraries)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package);
    auto p = normalize(c.package, stub.url(), no_library);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, c.out);
    EXPECT_EQ(p.err, c.err);
  }
}

TEST(RunNormalize, LocalLibraryAnswersWithoutTheService) {
  HttpStub stub;
  ASSERT_NE(stub.port(), 0) << stub.error();
  stub.set_default(200, "<svg/>");
  const KicadLibrary library = find_kicad_library(k_fixture.c_str());

  auto exact = normalize("SOIC-8", stub.url(), library);
  EXPECT_EQ(exact.out, "OK: SOIC-8 → Package_SO:SOIC-8_3.9x4.9mm_P1.27mm (padvault stdlib)\n"
                       "  from the KiCad library at " + k_fixture + "\n");
  auto closest = normalize("WSON-8 (DSG)", stub.url(), library);
  EXPECT_EQ(closest.out, "OK: WSON-8 (DSG) → Package_SON:WSON-8-1EP_2x2mm_P0.5mm_EP0.9x1.6mm (padvault stdlib)\n"
                         "  from the KiCad library at " + k_fixture + " (closest to the package's parameters)\n");
  auto none = normalize("SOT-23-8", stub.url(), library);
  // The rule table's SOT-23 has three pins: never a SOT-23-8.
  EXPECT_EQ(none.err, "WARN: SOT-23-8 → no padvault stdlib match (tried 2 libraries)\n");
  EXPECT_EQ(none.out, "  tried Package_TO_SOT_SMD:SOT-23 → rejected:pin count 3, package 8\n"
                      "  tried Package_TO_SOT_SMD:SOT-23-8 → local:absent\n"
                      "  searched the KiCad library at " + k_fixture + "\n");
  EXPECT_TRUE(stub.paths().empty());
}

TEST(RunNormalize, JsonHasEveryCandidateAttemptAndTheMatch) {
  HttpStub stub;
  ASSERT_NE(stub.port(), 0) << stub.error();
  auto p = normalize("SOT-23-8", stub.url(), find_kicad_library(k_fixture.c_str()), /*json=*/true);
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.err, "");
  auto doc = parse_json(p.out);
  ASSERT_TRUE(doc) << p.out;
  EXPECT_EQ((*doc)["input"], "SOT-23-8");
  EXPECT_TRUE((*doc)["match"].is_null());
  ASSERT_EQ((*doc)["candidates"].size(), 2u);
  EXPECT_EQ((*doc)["candidates"][0]["origin"], "rule");
  EXPECT_EQ((*doc)["candidates"][1]["origin"], "named");
  EXPECT_EQ((*doc)["attempts"][0]["status"], "rejected:pin count 3, package 8");
  EXPECT_EQ((*doc)["library_search"]["searched"], "kicad-library");
  EXPECT_EQ((*doc)["library_search"]["library_dir"], k_fixture);

  auto matched = normalize("QFN-16 3x3 0.5mm", stub.url(), find_kicad_library(k_fixture.c_str()), true);
  auto m = parse_json(matched.out);
  ASSERT_TRUE(m) << matched.out;
  EXPECT_EQ((*m)["match"]["footprint"], "QFN-16-1EP_3x3mm_P0.5mm_EP1.7x1.7mm");
  EXPECT_EQ((*m)["match"]["found_in"], "kicad-library");
  EXPECT_EQ((*m)["match"]["how"], "closest");
  EXPECT_EQ((*m)["match"]["source"], "padvault-stdlib");
  EXPECT_EQ((*m)["match"]["file"],
            k_fixture + "/Package_DFN_QFN.pretty/QFN-16-1EP_3x3mm_P0.5mm_EP1.7x1.7mm.kicad_mod");
}

}  // namespace
}  // namespace pinloom
