// `pinloom normalize` through the built binary against the padvault stub on
// the port compiled into the test build.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixed_port.h"
#include "support/run_pinloom.h"

namespace pinloom {
namespace {

using Paths = std::vector<std::string>;

TEST(NormalizeE2E, SecondCandidateKnown) {
  std::string why;
  auto stub = start_stub_on_fixed_port(why);
  ASSERT_TRUE(stub) << why;
  stub->set_route("/fp/export/svg/Package_SO/MSOP-10_3x3mm_P0.5mm", 200, "<svg/>");

  auto r = run_pinloom({"normalize", "VSSOP-10"});

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "OK: VSSOP-10 → Package_SO:MSOP-10_3x3mm_P0.5mm (padvault stdlib)\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(stub->paths(), (Paths{"/fp/export/svg/Package_SO/VSSOP-10_3x3mm_P0.5mm",
                                  "/fp/export/svg/Package_SO/MSOP-10_3x3mm_P0.5mm"}));
}

TEST(NormalizeE2E, NoMatchListsEveryAttemptAndSucceeds) {
  std::string why;
  auto stub = start_stub_on_fixed_port(why);
  ASSERT_TRUE(stub) << why;
  stub->set_route("/fp/export/svg/Package_SO/VSSOP-10_3x3mm_P0.5mm", 500, "");

  const struct {
    const char* package;
    std::string err;
    std::string out;
  } cases[] = {
      // Shown as typed, not upper-cased.
      {"vssop-10", "WARN: vssop-10 → no padvault stdlib match (tried 2 libraries)\n",
       "  tried Package_SO:VSSOP-10_3x3mm_P0.5mm → 500\n"
       "  tried Package_SO:MSOP-10_3x3mm_P0.5mm → 404\n"},
      {"SOT-23", "WARN: SOT-23 → no padvault stdlib match (tried 1 libraries)\n",
       "  tried Package_TO_SOT_SMD:SOT-23 → 404\n"},
      {"UNKNOWN", "WARN: UNKNOWN → no padvault stdlib match (tried 0 libraries)\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package);
    auto r = run_pinloom({"normalize", c.package});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(NormalizeE2E, ServiceDownIsNotAFailure) {
  RefusingPort down;
  ASSERT_TRUE(down.held()) << down.error();

  auto r = run_pinloom({"normalize", "SOT-25"});

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "WARN: SOT-25 → no padvault stdlib match (tried 2 libraries)\n");
  const std::string first = "  tried Package_TO_SOT_SMD:SOT-23-5 → err:";
  const std::string second = "  tried Package_TO_SOT_SMD:SOT-25 → err:";
  EXPECT_EQ(r.out.rfind(first, 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n" + second), std::string::npos) << r.out;
}

}  // namespace
}  // namespace pinloom
