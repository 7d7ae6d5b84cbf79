#include "extract/symbol_pass.h"

#include <gtest/gtest.h>

#include "extract/chip_context.h"
#include "platform/fs.h"

namespace pinloom {
namespace {

ChipContext ads1115() {
  ChipContext ctx;
  ctx.mpn = "ADS1115IDGSR";
  ctx.manufacturer = "Texas Instruments";
  ctx.package = "VSSOP-10";
  ctx.description = "16-bit ADC with I2C";
  ctx.pdf = "/chips/ADS1115IDGSR/ADS1115IDGSR.pdf";
  return ctx;
}

TEST(SymbolPrompt, MatchesTheInstructionTextByteForByte) {
  auto want = read_file(std::filesystem::path(PINLOOM_TEST_SOURCE_DIR) / "tests/extract/testdata/symbol_prompt.txt");
  ASSERT_TRUE(want);
  EXPECT_EQ(symbol_prompt(ads1115()), *want);
}

TEST(SymbolPrompt, FillsMissingContextValues) {
  ChipContext bare = ads1115();
  bare.manufacturer.reset();
  bare.package.reset();
  bare.description.reset();
  ChipContext empty = ads1115();
  empty.manufacturer = "";
  // A part number that happens to hold an insertion mark is inserted as is.
  ChipContext marked = ads1115();
  marked.mpn = "X⟦PDF_PATH⟧";
  const struct { const char* name; ChipContext ctx; std::vector<std::string> lines; } cases[] = {
      {"absent",
       bare,
       {"- Manufacturer: (unknown manufacturer)\n", "- Package hint: (no package hint)\n",
        "- Family/description hint: \n\nDATASHEET PDF"}},
      {"empty manufacturer", empty, {"- Manufacturer: \n- Package hint: VSSOP-10\n"}},
      {"marked mpn", marked, {"for the chip \"X⟦PDF_PATH⟧\" from", "- MPN: X⟦PDF_PATH⟧\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string prompt = symbol_prompt(c.ctx);
    for (const auto& line : c.lines) EXPECT_NE(prompt.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace pinloom
