/*
 * Runs emit_outputs() against temporary directories and checks what is on disk afterwards. The
 * symbol file is written first, then the footprint file if there is one, then the provenance file.
 * The first failure ends the run and is returned as the error, and files already written stay in
 * place. Successful runs are compared byte for byte with the golden files.
 */
#include "emit/documents.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "emit/emit_test_records.h"

namespace pinloom {
namespace {

using namespace emit_test;
namespace fs = std::filesystem;

TEST(EmitOutputs, WritesTheThreeFiles) {
  ScopedTempDir dir("emit");
  // Only out_dir points into the temporary directory. The PDF and chip directory keep their fixed
  // /parts paths, so the golden text does not depend on where the test runs.
  const ChipContext ctx = full_context(dir.path());
  ASSERT_TRUE(emit_outputs(ctx, full_symbol(), qfn_footprint(), matched_lookup(), "opus").has_value());
  // File names are spelled out here, not taken from the context's path methods, which pins down
  // the naming scheme itself.
  EXPECT_EQ(read_text(dir.path() / "TPX7021-symbol.extracted.json"), golden("symbol_full.json"));
  EXPECT_EQ(read_text(dir.path() / "TPX7021-footprint.extracted.json"), golden("footprint_qfn.json"));
  EXPECT_EQ(read_text(dir.path() / "TPX7021-extraction.provenance.json"),
            golden("provenance_full.json"));
}

TEST(EmitOutputs, SymbolOnlyRunWritesNoFootprintFile) {
  ScopedTempDir dir("emit");
  const ChipContext ctx = bare_context(dir.path());
  ASSERT_TRUE(emit_outputs(ctx, bare_symbol(), std::nullopt, std::nullopt, "sonnet").has_value());
  EXPECT_EQ(read_text(ctx.symbol_json_path()), golden("symbol_bare.json"));
  EXPECT_FALSE(fs::exists(ctx.footprint_json_path()));
  EXPECT_EQ(read_text(ctx.provenance_json_path()), golden("provenance_symbol_only.json"));
}

// A directory where a file should go makes that one write fail, even as root.
TEST(EmitOutputs, StopsAtTheFirstFailedFileKeepingEarlierOnes) {
  const struct {
    const char* blocked;
    bool symbol_written;
    bool footprint_written;
  } cases[] = {
      {"TPX7021-symbol.extracted.json", false, false},
      {"TPX7021-footprint.extracted.json", true, false},
      {"TPX7021-extraction.provenance.json", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocked);
    ScopedTempDir dir("emit");
    const ChipContext ctx = full_context(dir.path());
    fs::create_directory(dir.path() / c.blocked);
    auto emitted = emit_outputs(ctx, full_symbol(), qfn_footprint(), matched_lookup(), "opus");
    ASSERT_FALSE(emitted.has_value());
    EXPECT_EQ(emitted.error().message, "writing " + (dir.path() / c.blocked).string());
    // is_regular_file() and not exists(), because the blocking directory itself exists under one
    // of these names.
    EXPECT_EQ(fs::is_regular_file(ctx.symbol_json_path()), c.symbol_written);
    EXPECT_EQ(fs::is_regular_file(ctx.footprint_json_path()), c.footprint_written);
    EXPECT_FALSE(fs::is_regular_file(ctx.provenance_json_path()));
  }
}

TEST(EmitOutputs, MissingOutputDirectoryFailsOnTheSymbolFile) {
  ScopedTempDir dir("emit");
  // "gone" is never created. The empty parent checked at the end shows that emit_outputs() neither
  // makes the directory nor leaves anything beside it.
  const ChipContext ctx = full_context(dir.path() / "gone");
  auto emitted = emit_outputs(ctx, full_symbol(), qfn_footprint(), matched_lookup(), "opus");
  ASSERT_FALSE(emitted.has_value());
  EXPECT_EQ(emitted.error().message, "writing " + ctx.symbol_json_path().string());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(EmitOutputs, NonUtf8DatasheetPathLeavesNoProvenanceFile) {
  ScopedTempDir dir("emit");
  ChipContext ctx = full_context(dir.path());
  // The byte 0xfe cannot occur in UTF-8. The error has no "writing " prefix and comes after the
  // first two files, so it stems from the provenance content and not from opening a file.
  ctx.pdf = dir.path() / "TPX\xfe.pdf";
  auto emitted = emit_outputs(ctx, full_symbol(), qfn_footprint(), matched_lookup(), "opus");
  ASSERT_FALSE(emitted.has_value());
  EXPECT_EQ(emitted.error().message, "path contains invalid UTF-8 characters");
  EXPECT_TRUE(fs::is_regular_file(ctx.symbol_json_path()));
  EXPECT_TRUE(fs::is_regular_file(ctx.footprint_json_path()));
  EXPECT_FALSE(fs::exists(ctx.provenance_json_path()));
}

}  // namespace
}  // namespace pinloom
