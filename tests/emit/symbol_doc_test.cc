/*
 * Checks the JSON symbol document that is built from a chip context and a symbol record. Whole
 * documents are compared with golden files, and single members are probed where the two inputs
 * could disagree.
 */
#include "emit/documents.h"

#include <gtest/gtest.h>

#include "emit/emit_test_records.h"

namespace pinloom {
namespace {

using namespace emit_test;

TEST(BuildSymbolObject, FullRecordMatchesGolden) {
  EXPECT_EQ(written_text(build_symbol_object(full_context(), full_symbol())),
            golden("symbol_full.json"));
}

TEST(BuildSymbolObject, AbsentOptionalsAreLeftOutNotNull) {
  EXPECT_EQ(written_text(build_symbol_object(bare_context(), bare_symbol())),
            golden("symbol_bare.json"));
}

TEST(BuildSymbolObject, DatasheetUrlComesFromTheChipContextOnly) {
  ChipContext ctx = bare_context();
  ctx.datasheet_url = "https://example.com/x1.pdf";
  ctx.manufacturer = "Context Maker";  // the model's reading is what the symbol carries
  const auto o = build_symbol_object(ctx, bare_symbol());
  EXPECT_EQ(o.at("datasheetUrl"), "https://example.com/x1.pdf");
  // A manufacturer set only on the context must not reach the document, not even as null.
  EXPECT_FALSE(o.contains("manufacturer"));
}

}  // namespace
}  // namespace pinloom
