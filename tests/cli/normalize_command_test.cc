#include <gtest/gtest.h>

#include <string>

#include "cli/commands.h"
#include "support/http_stub.h"

namespace pinloom {
namespace {

struct Printed {
  int status = -1;
  std::string out;
  std::string err;
};

Printed normalize(const std::string& package, const std::string& base_url) {
  Printed p;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  p.status = run_normalize(package, base_url);
  p.out = ::testing::internal::GetCapturedStdout();
  p.err = ::testing::internal::GetCapturedStderr();
  return p;
}

TEST(RunNormalize, PrintsMatchOrEveryAttempt) {
  HttpStub stub;
  ASSERT_NE(stub.port(), 0) << stub.error();
  stub.set_route("/fp/export/svg/Package_DFN_QFN/QFN-32-1EP_5x5mm_P0.4mm_EP3.2x3.2mm", 200, "");
  stub.set_route("/fp/export/svg/Package_SO/VSSOP-8_3.0x3.0mm_P0.65mm", 301, "");

  const struct {
    const char* package;
    std::string out;
    std::string err;
  } cases[] = {
      {"QFN-32 5x5 0.5mm",
       "OK: QFN-32 5x5 0.5mm → Package_DFN_QFN:QFN-32-1EP_5x5mm_P0.4mm_EP3.2x3.2mm (padvault stdlib)\n",
       ""},
      // A redirect is recorded as its code and is not a match.
      {"msop-8",
       "  tried Package_SO:VSSOP-8_3.0x3.0mm_P0.65mm → 301\n"
       "  tried Package_SO:MSOP-8_3x3mm_P0.65mm → 404\n",
       "WARN: msop-8 → no padvault stdlib match (tried 2 libraries)\n"},
      {"", "", "WARN:  → no padvault stdlib match (tried 0 libraries)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package);
    auto p = normalize(c.package, stub.url());
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, c.out);
    EXPECT_EQ(p.err, c.err);
  }
}

}  // namespace
}  // namespace pinloom
