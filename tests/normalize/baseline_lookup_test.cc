#include "normalize/baseline_lookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/http_stub.h"

namespace pinloom {
namespace {

using Paths = std::vector<std::string>;

const char* const k_vssop_first = "/fp/export/svg/Package_SO/VSSOP-10_3x3mm_P0.5mm";
const char* const k_vssop_second = "/fp/export/svg/Package_SO/MSOP-10_3x3mm_P0.5mm";

std::vector<std::string> statuses(const BaselineLookup& lookup) {
  std::vector<std::string> out;
  for (const auto& a : lookup.attempts) out.push_back(a.status);
  return out;
}

TEST(LookupStdlibFootprint, SecondCandidateMatchesAfter404) {
  HttpStub stub;
  ASSERT_NE(stub.port(), 0) << stub.error();
  stub.set_route(k_vssop_second, 200, "<svg/>");

  auto lookup = lookup_stdlib_footprint(stub.url(), "vssop-10", std::nullopt);

  EXPECT_EQ(lookup.input, "vssop-10");
  EXPECT_EQ(statuses(lookup), (Paths{"404", "200"}));
  EXPECT_EQ(lookup.attempts[0].footprint, "VSSOP-10_3x3mm_P0.5mm");
  ASSERT_TRUE(lookup.matched);
  EXPECT_EQ(lookup.matched->library, "Package_SO");
  EXPECT_EQ(lookup.matched->footprint, "MSOP-10_3x3mm_P0.5mm");
  EXPECT_EQ(lookup.matched->source, "padvault-stdlib");
  EXPECT_EQ(stub.paths(), (Paths{k_vssop_first, k_vssop_second}));
}

TEST(LookupStdlibFootprint, FirstMatchStopsProbing) {
  HttpStub stub;
  ASSERT_NE(stub.port(), 0) << stub.error();
  stub.set_default(200, "<svg/>");

  auto lookup = lookup_stdlib_footprint(stub.url(), "VSSOP-10", std::nullopt);

  EXPECT_EQ(statuses(lookup), (Paths{"200"}));
  ASSERT_TRUE(lookup.matched);
  EXPECT_EQ(lookup.matched->footprint, "VSSOP-10_3x3mm_P0.5mm");
  EXPECT_EQ(stub.paths(), (Paths{k_vssop_first}));
}

TEST(LookupStdlibFootprint, OnlyExactly200IsAMatch) {
  const int codes[] = {301, 204, 500};
  for (int code : codes) {
    SCOPED_TRACE(code);
    HttpStub stub;
    ASSERT_NE(stub.port(), 0) << stub.error();
    stub.set_default(code, "");

    auto lookup = lookup_stdlib_footprint(stub.url(), "VSSOP-10", std::nullopt);

    EXPECT_EQ(statuses(lookup), (Paths{std::to_string(code), std::to_string(code)}));
    EXPECT_FALSE(lookup.matched);
  }
}

TEST(LookupStdlibFootprint, ServiceDownRecordsEveryCandidateAsError) {
  std::string url;
  {
    HttpStub stub;  // learn a free port, then stop listening on it
    ASSERT_NE(stub.port(), 0) << stub.error();
    url = stub.url();
  }
  auto lookup = lookup_stdlib_footprint(url, "VSSOP-10", std::nullopt);

  ASSERT_EQ(lookup.attempts.size(), 2u);
  for (const auto& attempt : lookup.attempts) {
    SCOPED_TRACE(attempt.footprint);
    EXPECT_EQ(attempt.status.rfind("err:", 0), 0u) << attempt.status;
    EXPECT_GT(attempt.status.size(), 4u);
  }
  EXPECT_FALSE(lookup.matched);
}

TEST(LookupStdlibFootprint, UnknownPackageSendsNoRequest) {
  HttpStub stub;
  ASSERT_NE(stub.port(), 0) << stub.error();

  auto lookup = lookup_stdlib_footprint(stub.url(), "UNKNOWN", std::nullopt);

  EXPECT_EQ(lookup.input, "UNKNOWN");
  EXPECT_TRUE(lookup.attempts.empty());
  EXPECT_FALSE(lookup.matched);
  EXPECT_TRUE(stub.paths().empty());
}

TEST(LookupStdlibFootprint, UnansweredProbeIsAbandonedAfterFourSeconds) {
  HttpStub stub;
  ASSERT_NE(stub.port(), 0) << stub.error();
  stub.set_mode(HttpStub::Mode::never_answer);

  const auto start = std::chrono::steady_clock::now();
  auto lookup = lookup_stdlib_footprint(stub.url(), "DIP-8", std::nullopt);  // one candidate
  const auto elapsed = std::chrono::steady_clock::now() - start;

  ASSERT_EQ(lookup.attempts.size(), 1u);
  EXPECT_EQ(lookup.attempts[0].status.rfind("err:", 0), 0u) << lookup.attempts[0].status;
  EXPECT_FALSE(lookup.matched);
  EXPECT_GE(elapsed, std::chrono::milliseconds(3900));
  EXPECT_LT(elapsed, std::chrono::seconds(4 + 8)) << "outlived its 4 s limit";
}

TEST(LookupStdlibFootprint, HintTakesPartInTheRulesButNotInTheInput) {
  std::vector<std::string> urls;
  auto lookup = lookup_stdlib_footprint(
      "http://base", "QFN-32", std::string("VQFN-32 (5×5×0.9 mm)"),
      [&urls](const std::string& url) {
        urls.push_back(url);
        return std::string("404");
      });
  EXPECT_EQ(lookup.input, "QFN-32");
  // Without an exposed pad's size no QFN with one can be named.
  EXPECT_EQ(urls, (Paths{"http://base/fp/export/svg/Package_DFN_QFN/QFN-32_5x5mm_P0.5mm"}));
}

// Every request path must be one the candidate rules can produce: a known
// library, and a footprint made of the rules' own text plus digits and dots.
bool path_is_from_rule_table(const std::string& url, const std::string& base) {
  if (url.rfind(base + "/fp/export/svg/", 0) != 0) return false;
  std::string rest = url.substr(base.size() + std::string("/fp/export/svg/").size());
  auto slash = rest.find('/');
  if (slash == std::string::npos) return false;
  std::string library = rest.substr(0, slash);
  std::string footprint = rest.substr(slash + 1);
  const char* libraries[] = {"Package_SO",   "Package_TO_SOT_SMD", "Package_DFN_QFN", "Package_QFP",
                             "Package_BGA",  "Package_DIP",        "Package_SON",     "Package_CSP",
                             "Package_LGA",  "Package_LCC",        "Package_TO_SOT_THT", "Diode_SMD",
                             "Resistor_SMD", "Capacitor_SMD",      "Inductor_SMD",    "LED_SMD", "Fuse"};
  bool known = false;
  for (auto l : libraries) known = known || library == l;
  if (!known || footprint.empty()) return false;
  for (char c : footprint) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return footprint.find("..") == std::string::npos;
}

TEST(LookupStdlibFootprint, HostilePackageTextNeverReachesTheRequestPath) {
  std::string junk;
  for (int i = 0; i < 3 * 1024 * 1024; ++i) junk += static_cast<char>((i * 131 + 7) % 256);
  const std::string cases[] = {
      "%2e%2e/ QFN-32 5x5",
      "../../etc/passwd QFN-32 5x5",
      "QFN-32/../x 5x5?q=1#frag",
      "LQFP-48 7x7/..%2F..%2F",
      "QFN-1.2.3 1..5x5 5x5",
      "BGA-\xff\xfe\x80 QFN-32 \xc3 5\xc3\x97" "5",  // invalid UTF-8 around valid parts
      "QFN-32 5x5 " + std::string(1, '\0') + "/x",
      junk,
      "QFN-32 " + std::string(2 * 1024 * 1024, '9') + "x5 5x5",
  };
  for (const auto& package : cases) {
    SCOPED_TRACE(package.substr(0, 40));
    std::vector<std::string> urls;
    auto lookup = lookup_stdlib_footprint("http://base", package, std::nullopt,
                                          [&urls](const std::string& url) {
                                            urls.push_back(url);
                                            return std::string("404");
                                          });
    EXPECT_EQ(lookup.input, package);
    EXPECT_LE(urls.size(), 21u);
    for (const auto& url : urls) {
      EXPECT_TRUE(path_is_from_rule_table(url, "http://base")) << url.substr(0, 200);
    }
  }
}

TEST(LookupStdlibFootprint, TraversalLookalikeSendsOnlyRulePaths) {
  HttpStub stub;
  ASSERT_NE(stub.port(), 0) << stub.error();

  auto lookup = lookup_stdlib_footprint(stub.url(), "%2e%2e/ QFN-32 5x5", std::nullopt);

  EXPECT_EQ(stub.paths(), (Paths{"/fp/export/svg/Package_DFN_QFN/QFN-32_5x5mm_P0.5mm"}));
  EXPECT_EQ(statuses(lookup), (Paths{"404"}));
}

}  // namespace
}  // namespace pinloom
