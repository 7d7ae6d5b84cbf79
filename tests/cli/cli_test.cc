#include "cli/cli.h"

#include <vector>

#include <gtest/gtest.h>

#include "support/captured_output.h"

namespace pinloom {

// Parse `args` (without the program name); the status when parsing ends the
// process, nothing otherwise.
static std::optional<int> parse(std::vector<const char*> args, Cli& cli) {
  args.insert(args.begin(), "pinloom");
  CapturedOutput capture;  // usage and help text are not checked here
  return parse_cli(static_cast<int>(args.size()), args.data(), cli);
}

TEST(ParseCli, ExtractDefaults) {
  Cli cli;
  ASSERT_FALSE(parse({"extract", "/tmp/chip"}, cli));
  const auto& e = std::get<cli_command::Extract>(cli.command);
  EXPECT_EQ(e.chip_dir, "/tmp/chip");
  EXPECT_EQ(e.model, "claude-opus-4-7");
  EXPECT_FALSE(e.force || e.json_only || e.symbol_only || e.footprint_only);
  EXPECT_FALSE(e.pdf || e.mpn || e.manufacturer || e.datasheet_url || e.source_tier || e.out_dir);
}

TEST(ParseCli, ExtractOptionsBothForms) {
  Cli cli;
  ASSERT_FALSE(parse({"extract", "d", "--pdf=x.pdf", "--mpn", "M/1", "--source-tier", "lcsc", "--out-dir", "o",
                      "--model=m", "--force", "--json-only", "--symbol-only", "--footprint-only"},
                     cli));
  const auto& e = std::get<cli_command::Extract>(cli.command);
  EXPECT_EQ(*e.pdf, "x.pdf");
  EXPECT_EQ(*e.mpn, "M/1");
  EXPECT_EQ(*e.source_tier, "lcsc");
  EXPECT_EQ(*e.out_dir, "o");
  EXPECT_EQ(e.model, "m");
  EXPECT_TRUE(e.force && e.json_only && e.symbol_only && e.footprint_only);
  EXPECT_FALSE(e.manufacturer);
}

TEST(ParseCli, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<const char*>> cases = {
      {"extract"},
      {"extract", "d", "--source-tier", "manufacturer"},
      {"extract", "d", "-f"},
      {"extract", "d", "--pdf"},
      {"health", "extra"},
      {"frobnicate"},
      {"normalize"},
      {"--bogus"},
      // Text values must be UTF-8; they end up in prompts and documents.
      {"extract", "d", "--mpn", "\xff"},
      {"extract", "d", "--manufacturer=Acme \xc3"},
      {"extract", "d", "--datasheet-url", "http://x/\xe2\x82"},
      {"extract", "d", "--model", "opus\x80"},
      {"normalize", "QFN\xff-32"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size() > 1 ? args[1] : args[0]);
    Cli cli;
    EXPECT_EQ(parse(args, cli), 2);
  }
  Cli cli;
  EXPECT_EQ(parse({}, cli), 2);  // no arguments at all
}

TEST(ParseCli, BatchDefaultsAndOptions) {
  Cli cli;
  ASSERT_FALSE(parse({"batch", "/lib"}, cli));
  const auto& plain = std::get<cli_command::Batch>(cli.command);
  EXPECT_EQ(plain.library_dir, "/lib");
  EXPECT_EQ(plain.jobs, 4u);
  EXPECT_EQ(plain.model, "claude-opus-4-7");
  EXPECT_FALSE(plain.force || plain.json_only || plain.shard);

  ASSERT_FALSE(parse({"batch", "lib", "--jobs=8", "--force", "--model", "m", "--shard", "2/5", "--json-only"}, cli));
  const auto& all = std::get<cli_command::Batch>(cli.command);
  EXPECT_EQ(all.jobs, 8u);
  EXPECT_EQ(all.model, "m");
  ASSERT_TRUE(all.shard);
  EXPECT_EQ(all.shard->index, 2u);
  EXPECT_EQ(all.shard->count, 5u);
  EXPECT_TRUE(all.force && all.json_only);

  for (std::vector<const char*> bad : std::vector<std::vector<const char*>>{
           {"batch"}, {"batch", "l", "--jobs", "0"}, {"batch", "l", "--jobs", "65"}, {"batch", "l", "--shard", "0/3"},
           {"batch", "l", "--shard", "4/3"}, {"batch", "l", "--shard", "3"}, {"batch", "l", "--model", "\xff"}}) {
    SCOPED_TRACE(bad.back());
    EXPECT_EQ(parse(bad, cli), 2);
  }
}

TEST(ParseShard, AcceptsOnlyKOfNFromOne) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {{"1/1", true},   {"3/4", true},  {"4/4", true},  {"10000/10000", true}, {"0/4", false},
               {"5/4", false},  {"1/0", false}, {"+1/4", false}, {"1/ 4", false},     {"1/4/2", false},
               {"/4", false},   {"1/", false},  {"", false},     {"1/10001", false},   {"99999999999/1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_shard(c.text).has_value(), c.ok);
  }
}

TEST(ParseCli, PathsNeedNotBeUtf8) {
  Cli cli;
  ASSERT_FALSE(parse({"extract", "chip\xff", "--pdf", "d\xff.pdf", "--out-dir", "o\xff", "--mpn", "Ω-1"}, cli));
  const auto& e = std::get<cli_command::Extract>(cli.command);
  EXPECT_EQ(e.chip_dir, "chip\xff");
  EXPECT_EQ(*e.mpn, "Ω-1");
}

TEST(ParseCli, HelpAndVersionExitZero) {
  const std::vector<std::vector<const char*>> cases = {
      {"--help"}, {"-h"}, {"-V"}, {"--version"}, {"help"}, {"help", "extract"}, {"extract", "--help"}};
  for (const auto& args : cases) {
    Cli cli;
    EXPECT_EQ(parse(args, cli), 0);
  }
}

TEST(ParseCli, NormalizeKeepsTheWholeShellWord) {
  Cli cli;
  ASSERT_FALSE(parse({"normalize", "QFN-32 5x5 0.5mm"}, cli));
  EXPECT_EQ(std::get<cli_command::Normalize>(cli.command).package, "QFN-32 5x5 0.5mm");
}

}  // namespace pinloom
