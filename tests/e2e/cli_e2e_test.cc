// The command line and the pre-flight failures of `extract`, through the built binary.

#include <gtest/gtest.h>


#include "platform/fs.h"
#include "support/mini_pdf.h"
#include "support/run_pinloom.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;

// Status and stream are part of the contract here: a command line that cannot be parsed ends with
// 2 and leaves standard output empty, while the pre-flight failures further down end with 3.
TEST(CommandLine, VersionHelpAndUsageErrors) {
  auto version = run_pinloom({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "korvane-pinloom 0.8.1\n");

  // No arguments at all count as a usage error, not as a request for help, so a pipe reading
  // standard output gets nothing.
  auto bare = run_pinloom({});
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_NE(bare.err.find("korvane-pinloom"), std::string::npos);

  auto help = run_pinloom({"help", "extract"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--footprint-only"), std::string::npos);
  EXPECT_NE(help.out.find("claude-opus-4-7"), std::string::npos);

  // Each row needs only a fragment on standard error, so the wording around it may change. The
  // byte \xff can never occur in UTF-8, which makes those two rows fail on encoding alone.
  const struct {
    std::vector<std::string> args;
    const char* in_stderr;
  } usage[] = {
      {{"extract", "d", "--mpn", "\xff"}, "--mpn: value is not valid UTF-8"},
      {{"normalize", "QFN\xff"}, "PACKAGE: value is not valid UTF-8"},
      {{"extract"}, "CHIP_DIR"},
      {{"extract", "d", "--source-tier", "manufacturer"}, "lcsc"},
      {{"extract", "d", "-f"}, "-f"},
      {{"health", "now"}, "now"},
      {{"frobnicate"}, "frobnicate"},
  };
  for (const auto& c : usage) {
    // The size check keeps one-word rows such as {"extract"} from reading past the end of the
    // vector.
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    auto r = run_pinloom(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << r.err;
  }
}

TEST(CommandLine, HelpSubcommandPrintsWhatHelpFlagsPrint) {
  const struct {
    std::vector<std::string> help;
    std::vector<std::string> flag;
    const char* usage;
  } cases[] = {
      {{"help"}, {"--help"}, "Datasheet → symbol + footprint + provenance JSON\nUsage: korvane-pinloom [OPTIONS] SUBCOMMAND\n"},
      {{"help", "extract"}, {"extract", "--help"},
       "Read a chip's datasheet PDF and emit symbol + footprint + provenance JSONs\n"
       "Usage: korvane-pinloom extract [OPTIONS] CHIP_DIR\n"},
      {{"help", "normalize"}, {"normalize", "-h"},
       "Resolve a package string against the padvault standard library\n"
       "Usage: korvane-pinloom normalize [OPTIONS] PACKAGE\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.help.back());
    auto help = run_pinloom(c.help);
    auto flag = run_pinloom(c.flag);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // Only the opening is fixed text, cut to the length of the expected usage; the options after
    // it are covered by comparing the two forms with each other.
    EXPECT_EQ(help.out.substr(0, std::string(c.usage).size()), c.usage) << help.out;
    EXPECT_EQ(help.out, flag.out);
  }
  auto unknown = run_pinloom({"help", "frobnicate"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "unrecognized subcommand 'frobnicate'\n");
}

class PreflightE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    m_chip = m_dir / "ADS1115IDGSR";
    fs::create_directories(m_chip);
  }

  ScopedTempDir m_dir{"preflight"};
  fs::path m_chip;
};

TEST_F(PreflightE2E, EachFailurePrintsOneErrorLineAndWritesNothing) {
  // The three info.json rows have a PDF in place, so parsing is the only step left to fail. A
  // repeated member is refused instead of letting one of its two values win.
  const struct {
    const char* name;
    const char* info_json;  // nullptr: no info.json
    bool pdf;
    std::string want;
  } cases[] = {
      {"no datasheet", nullptr, false,
       "ERROR: datasheet PDF not found at " + (m_chip / "ADS1115IDGSR.pdf").string() + " — pass --pdf to override\n"},
      {"malformed info.json", "{\"mpn\": ", true, "ERROR: parsing info.json\n"},
      {"wrongly typed info.json", "{\"mpn\": 42}", true, "ERROR: parsing info.json\n"},
      {"repeated member", "{\"mpn\": \"A\", \"mpn\": \"B\"}", true, "ERROR: parsing info.json\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing a file that is not there is no error, so the first round passes too, and no case
    // inherits files from the one before.
    fs::remove(m_chip / "info.json");
    fs::remove(m_chip / "ADS1115IDGSR.pdf");
    if (c.info_json) {
      ASSERT_TRUE(write_file(m_chip / "info.json", c.info_json));
    }
    if (c.pdf) {
      ASSERT_TRUE(write_file(m_chip / "ADS1115IDGSR.pdf", make_pdf(1)));
    }
    auto r = run_pinloom({"extract", m_chip.string()});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, c.want);
    EXPECT_EQ(r.out, "");
    // The cache directory would be a trace of a run that got past these checks.
    EXPECT_FALSE(fs::exists(m_chip / ".pinloom-cache"));
  }

  auto missing = run_pinloom({"extract", "no/such/chip"});
  EXPECT_EQ(missing.status, 3);
  EXPECT_EQ(missing.err, "ERROR: chip dir not found: no/such/chip\n");

  // The root directory exists, so it passes the existence check, but it has no last component to
  // name a chip by.
  auto root = run_pinloom({"extract", "/"});
  EXPECT_EQ(root.status, 3);
  EXPECT_EQ(root.err, "ERROR: chip dir has no basename\n");
}

}  // namespace
}  // namespace pinloom
